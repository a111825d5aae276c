// Placeholder until the editor lands: the entry points the plug-in core and
// the effect's meter call on their editor.
#pragma once

class IGraphics {
public:
  virtual ~IGraphics() = default;
  void SetParameterFromPlug(int, double, bool) {}
  void PrepDraw() {}
  void SetControlFromPlug(int, double) {}
};
