// Recording stand-in for the editor, used only by the core's own tests: it
// records the two entry points the core calls and reports its destruction.
#pragma once

#include <string>
#include <vector>

class IGraphics {
public:
  struct ParamCall {
    int paramIdx;
    double value;
    bool normalized;
  };

  explicit IGraphics(std::vector<std::string>* log = nullptr) : mLog(log) {}
  virtual ~IGraphics()
  {
    if (mLog) mLog->push_back("editor deleted");
  }

  void SetParameterFromPlug(int paramIdx, double value, bool normalized)
  {
    mParamCalls.push_back({paramIdx, value, normalized});
  }
  void PrepDraw()
  {
    ++mPrepDrawCount;
    mParamCallsBeforePrepDraw = static_cast<int>(mParamCalls.size());
  }

  std::vector<ParamCall> mParamCalls;
  int mPrepDrawCount = 0;
  int mParamCallsBeforePrepDraw = -1;
  std::vector<std::string>* mLog;
};
