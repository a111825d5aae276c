// Placeholder until the editor lands: the two entry points the plug-in core
// calls on its editor.
#pragma once

class IGraphics {
public:
  virtual ~IGraphics() = default;
  void SetParameterFromPlug(int, double, bool) {}
  void PrepDraw() {}
};
