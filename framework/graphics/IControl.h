// Editor controls: the abstract IControl with its default behaviour, the
// bitmap control (background, meter), the abstract knob (drags into values)
// and the bitmap knob, plus a small text control that can serve as a value or
// name display.
//
// Threading. Controls live on the editor thread (events, redraw timer) with
// two writers from elsewhere, both ending in SetValueFromPlug: the audio
// thread for the meter (once per block) and host threads for parameter
// controls (under the plug-in lock). The hand-over needs no lock:
// - the value is a std::atomic<double>, so it is always read whole;
// - the two redraw marks (dirty, redraw-after-clean) share one atomic word;
//   a writer stores the value first and then sets both marks with a single
//   release fetch_or, and the editor tests the marks with acquire before it
//   reads the value, so a mark never arrives without its value;
// - SetClean is a compare-and-swap on that word: a writer's marks that land
//   while the editor cleans leave the control dirty, so no update is lost
//   (the redraw-after-clean mark turns into dirty instead of being dropped).
// The writer's side is a few atomic operations: no lock, no wait, no
// allocation, so the audio thread never waits for drawing. Everything else
// (hit tests, handlers, drawing, Hide, GrayOut) runs on the editor thread.
#pragma once

#include "IGraphicsStructs.h"
#include "KIT_Containers.h"

#include <atomic>

class IFxBase;
class IGraphics;
class IParam;
class ITextControl;

class IControl {
public:
  // A value bound to another parameter, handed over like the main value.
  struct AuxParam {
    std::atomic<double> mValue{0.0};
    int mParamIdx = -1;

    AuxParam() = default;
    AuxParam(double v, int idx) : mValue(v), mParamIdx(idx) {}
    AuxParam(const AuxParam& o) : mValue(o.mValue.load(std::memory_order_relaxed)), mParamIdx(o.mParamIdx) {}
    AuxParam& operator=(const AuxParam& o)
    {
      mValue.store(o.mValue.load(std::memory_order_relaxed), std::memory_order_relaxed);
      mParamIdx = o.mParamIdx;
      return *this;
    }
  };

  IControl(IFxBase* plug, const IRECT& rect, int paramIdx = -1, const IChannelBlend& blend = IChannelBlend());
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  // ---- Virtual operations, in slot order ----
  virtual ~IControl();
  virtual void OnMouseDown(int x, int y, IMouseMod* mod);
  virtual void OnMouseUp(int x, int y, IMouseMod* mod);
  virtual void OnMouseDrag(int x, int y, int dX, int dY, IMouseMod* mod);
  virtual void OnMouseDblClick(int x, int y, IMouseMod* mod);
  virtual void OnMouseWheel(int x, int y, IMouseMod* mod, int d);
  virtual bool OnKeyDown(int x, int y, int key);
  virtual void OnMouseOver(int x, int y, IMouseMod* mod);
  virtual void OnMouseOut();
  virtual bool Draw(IGraphics* graphics) = 0;
  // Any thread (audio or host); see the header comment.
  virtual void SetValueFromPlug(double value);
  virtual void TextFromTextEntry(const char* text);
  virtual void Hide(bool hide);
  virtual void GrayOut(bool gray);
  virtual bool IsHit(int x, int y);
  virtual void SetDirty(bool pushParamToPlug = true);
  virtual void SetClean();
  virtual bool IsDirty();
  virtual void OnGUIIdle();
  virtual void SetAuxParamValueFromPlug(int auxIdx, double value);

  // ---- Non-virtual operations ----
  void SetValueFromUserInput(double value);
  void PromptUserInput();
  int AuxParamIdx(int paramIdx) const;
  AuxParam* GetAuxParam(int idx);
  int NAuxParams() const { return mAuxParams.GetSize(); }
  // Set-up only, before the editor is attached: writers read the list unlocked.
  void AddAuxParam(int paramIdx);

  // ---- Accessors ----
  int ParamIdx() const { return mParamIdx; }
  const IRECT& GetRECT() const { return mDrawRect; }
  const IRECT& GetHitRECT() const { return mHitRect; }
  bool IsHidden() const { return mHidden; }
  bool IsGrayed() const { return mGrayed; }
  bool GetMOWhenGrayed() const { return mOverWhenGrayed; }
  bool MouseDblAsSingleClick() const { return mDblClickAsSingle; }
  const char* GetTooltip() const { return mTooltip; }
  double GetValue() const { return mValue.load(std::memory_order_relaxed); }
  double GetDefaultValue() const { return mDefaultValue.load(std::memory_order_relaxed); }
  const IChannelBlend& GetBlend() const { return mBlend; }
  IText* GetText() { return &mText; }
  int GetTextEntryLength() const { return mMaxTextEntryLength; }
  bool RedrawAfterClean() const { return (mMarks.load(std::memory_order_acquire) & kRedrawAfterClean) != 0; }

  void SetTooltip(const char* tooltip) { mTooltip = tooltip; }
  void DisablePrompt(bool disable) { mPromptDisabled = disable; }
  void SetMOWhenGrayed(bool allow) { mOverWhenGrayed = allow; }
  void SetDblAsSingleClick(bool single) { mDblClickAsSingle = single; }
  void SetClamp(double low, double high)
  {
    mClampLow = low;
    mClampHigh = high;
  }
  void SetValueDisplayControl(ITextControl* control) { mValueDisplay = control; }
  void SetNameDisplayControl(ITextControl* control) { mNameDisplay = control; }
  void SetTextEntryLength(int length) { mMaxTextEntryLength = length; }

protected:
  enum : unsigned { kDirty = 1u, kRedrawAfterClean = 2u };

  // Editor-thread writes of the value (drags, wheel, double click, prompts).
  void StoreValue(double v) { mValue.store(v, std::memory_order_relaxed); }
  double ClampValue(double v) const;
  // Value first, then both marks in one step: a clean racing in between
  // cannot see the dirty mark without the redraw-after-clean one.
  void PublishFromPlug(double v);
  void RefreshDisplays();

  int mMaxTextEntryLength = 7;
  IText mText;
  IFxBase* mPlug;
  IRECT mDrawRect;
  IRECT mHitRect;
  int mParamIdx;
  KIT_TypedBuf<AuxParam> mAuxParams{4096};
  std::atomic<double> mValue{0.0};
  std::atomic<double> mDefaultValue{-1.0};
  double mClampLow = 0.0;
  double mClampHigh = 1.0;
  std::atomic<unsigned> mMarks{kDirty};  // dirty and redraw-after-clean
  bool mHidden = false;
  bool mGrayed = false;
  bool mPromptDisabled = true;
  bool mDblClickAsSingle = false;
  bool mOverWhenGrayed = false;
  IChannelBlend mBlend;
  ITextControl* mValueDisplay = nullptr;
  ITextControl* mNameDisplay = nullptr;
  const char* mTooltip = nullptr;
};

// Frame (counted from 1) that a value shows in a strip of frameCount frames:
// the value's nearest frame, clamped to the strip; a NaN shows frame 1.
int IControlFrameForValue(double value, int frameCount);

// One frame of an image strip, chosen by the value.
class IBitmapControl : public IControl {
public:
  IBitmapControl(IFxBase* plug, int x, int y, int paramIdx, const IBitmap& bitmap,
                 const IChannelBlend& blend = IChannelBlend());
  ~IBitmapControl() override;
  bool Draw(IGraphics* graphics) override;

  const IBitmap& GetBitmap() const { return mBitmap; }

protected:
  IBitmap mBitmap;
};

enum EDirection { DirectionVertical = 0, DirectionHorizontal = 1 };

// Turns drags into value changes; draws nothing itself.
class IKnobControl : public IControl {
public:
  IKnobControl(IFxBase* plug, const IRECT& rect, int paramIdx, int direction = DirectionVertical,
               double gearing = 4.0, const IChannelBlend& blend = IChannelBlend());
  void OnMouseDrag(int x, int y, int dX, int dY, IMouseMod* mod) override;

protected:
  int mDirection;
  double mGearing;
};

// A knob drawn as one frame of an image strip.
class IKnobMultiControl : public IKnobControl {
public:
  IKnobMultiControl(IFxBase* plug, int x, int y, int paramIdx, const IBitmap& bitmap,
                    int direction = DirectionVertical, double gearing = 4.0,
                    const IChannelBlend& blend = IChannelBlend());
  ~IKnobMultiControl() override;
  bool Draw(IGraphics* graphics) override;

  const IBitmap& GetBitmap() const { return mBitmap; }

protected:
  IBitmap mBitmap;
};

// Shows a short text in the control's style: a value or name display.
// Editor thread only.
class ITextControl : public IControl {
public:
  ITextControl(IFxBase* plug, const IRECT& rect, const IText& text, const char* str = "");
  bool Draw(IGraphics* graphics) override;

  // Bounded copy: a longer text is cut to the buffer.
  void SetTextFromPlug(const char* str);
  const char* GetTextForDisplay() const { return mStr; }

protected:
  char mStr[128];
};
