// Bundles built on disk for the Mac layer's tests.
#pragma once

#include "PIX_PNG.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

// Makes the bundle folder with a module file Fixture.so, the property list
// naming the identifier, and in Resources/ a PNG 3 pixels high of each given
// name and width. Returns the module's path; empty when a file failed.
inline std::filesystem::path MakeTestBundle(const std::filesystem::path& bundle, const std::string& id,
                                            const std::vector<std::pair<std::string, int>>& images)
{
  namespace fs = std::filesystem;
  fs::create_directories(bundle / "Resources");
  std::ofstream(bundle / "Resources" / "Info-gnustep.plist")
      << "{ CFBundleIdentifier = \"" << id << "\"; NSExecutable = \"Fixture.so\"; }\n";
  std::ofstream(bundle / "Fixture.so") << "not a real module";
  for (const auto& [name, width] : images) {
    PIX_MemBitmap b(width, 3);
    if (!PIX_WritePNG((bundle / "Resources" / (name + ".png")).c_str(), &b)) return {};
  }
  return bundle / "Fixture.so";
}
