/*
 * Gives controls their default behaviour: editor events change the value with StoreValue and then
 * call SetDirty(true), which clamps it, marks the control, sends it to the plug-in and refreshes
 * any attached value and name displays. Values from the plug-in arrive through SetValueFromPlug,
 * whose first call only records the default a double click restores. The redraw loop tests
 * IsDirty, draws and then calls SetClean. Image controls pick their frame with
 * IControlFrameForValue, and knobs turn drag distances into value steps scaled by the control's
 * size and gearing.
 */
#include "IControl.h"

#include "FxAssert.h"
#include "IFxBase.h"
#include "IGraphics.h"
#include "IParam.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------- IControl

IControl::IControl(IFxBase* plug, const IRECT& rect, int paramIdx, const IChannelBlend& blend)
  : mPlug(plug), mDrawRect(rect), mHitRect(rect), mParamIdx(paramIdx), mBlend(blend)
{
}

IControl::~IControl() = default;

void IControl::OnMouseDown(int, int, IMouseMod* mod)
{
  // Only a right click prompts; prompts stay off until DisablePrompt(false) is called.
  if (mod && mod->rightButton) PromptUserInput();
}

void IControl::OnMouseUp(int, int, IMouseMod*) {}
void IControl::OnMouseDrag(int, int, int, int, IMouseMod*) {}

void IControl::OnMouseDblClick(int, int, IMouseMod*)
{
  const double def = GetDefaultValue();
  // The default stays negative until the plug-in has sent a first value, and until then there is
  // nothing to restore.
  if (def >= 0.0) {
    StoreValue(def);
    SetDirty(true);
  }
}

void IControl::OnMouseWheel(int, int, IMouseMod* mod, int d)
{
  const bool fine = mod && (mod->control || mod->shift);
  // Each wheel notch moves 0.01, or 0.001 with control or shift: three notches add 0.03; SetDirty
  // then clamps.
  StoreValue(GetValue() + d * (fine ? 0.001 : 0.01));
  SetDirty(true);
}

bool IControl::OnKeyDown(int, int, int) { return false; }
void IControl::OnMouseOver(int, int, IMouseMod*) {}
void IControl::OnMouseOut() {}
void IControl::TextFromTextEntry(const char*) {}
void IControl::OnGUIIdle() {}

double IControl::ClampValue(double v) const
{
  // Lower bound first, so a lower clamp above the upper one wins; NaN passes.
  if (mClampLow > v) return mClampLow;
  if (v > mClampHigh) return mClampHigh;
  return v;
}

void IControl::PublishFromPlug(double v)
{
  mValue.store(ClampValue(v), std::memory_order_relaxed);
  mMarks.fetch_or(kDirty | kRedrawAfterClean, std::memory_order_release);
}

void IControl::SetValueFromPlug(double value)
{
  // The first value only records the default a double click restores.
  if (mDefaultValue.load(std::memory_order_relaxed) < 0.0) {
    // No mark is set here: mMarks starts with the dirty mark, so the first draw shows this value.
    mValue.store(value, std::memory_order_relaxed);
    mDefaultValue.store(value, std::memory_order_relaxed);
    return;
  }
  // Written negated so a NaN always counts as a change; an equal value marks nothing.
  if (!(value == GetValue())) PublishFromPlug(value);
}

void IControl::SetAuxParamValueFromPlug(int auxIdx, double value)
{
  AuxParam* aux = GetAuxParam(auxIdx);
  if (!(value == aux->mValue.load(std::memory_order_relaxed))) {
    aux->mValue.store(value, std::memory_order_relaxed);
    // Republishing the unchanged main value is what marks the control for redraw.
    PublishFromPlug(GetValue());
  }
}

void IControl::Hide(bool hide)
{
  mHidden = hide;
  // The extra mark keeps the control dirty through the next SetClean, so it is drawn once more
  // after that pass.
  mMarks.fetch_or(kRedrawAfterClean, std::memory_order_relaxed);
  SetDirty(false);
}

void IControl::GrayOut(bool gray)
{
  mGrayed = gray;
  // Grayed controls draw at a quarter weight; restoring sets weight 1, whatever the blend was
  // built with.
  mBlend.weight = gray ? 0.25f : 1.0f;
  SetDirty(false);
}

bool IControl::IsHit(int x, int y) { return mHitRect.Contains(x, y); }

void IControl::SetDirty(bool pushParamToPlug)
{
  // Clamp in place, but never over a value a writer stored meanwhile (the
  // bridge may mark every control from a host thread while the meter runs).
  double v = GetValue();
  const double clamped = ClampValue(v);
  // Example: 1.2 becomes 1.0 with the default clamp 0..1; a NaN fails both tests and stays.
  if (clamped < v || clamped > v) mValue.compare_exchange_strong(v, clamped, std::memory_order_relaxed);
  mMarks.fetch_or(kDirty, std::memory_order_release);
  // Only controls bound to a parameter push; the displays are refreshed after the plug-in has
  // taken the value.
  if (pushParamToPlug && mPlug && mParamIdx >= 0) {
    mPlug->SetParameterFromGUI(mParamIdx, GetValue());
    RefreshDisplays();
  }
}

void IControl::RefreshDisplays()
{
  // Reached only from SetDirty, which has already checked mPlug and the index.
  IParam* param = mPlug->GetParamAtIdx(mParamIdx);
  if (!param) return;
  if (mValueDisplay) {
    char display[32];
    // Display text included, so a list value shows its name and GetLabelForHost then gives an
    // empty label.
    param->GetDisplayForHost(param->GetValue(), false, display, sizeof display, true);
    const char* label = param->GetLabelForHost();
    // Each piece cut to its 32-byte field; the whole fits the display's buffer.
    char text[32 + 1 + 32];
    std::snprintf(text, sizeof text, "%.31s %.31s", display, label ? label : "");
    // Only a changed text is stored and marked, without pushing any parameter from the display.
    if (std::strcmp(text, mValueDisplay->GetTextForDisplay()) != 0) {
      mValueDisplay->SetDirty(false);
      mValueDisplay->SetTextFromPlug(text);
    }
  }
  if (mNameDisplay) {
    const char* name = param->GetNameForHost();
    if (std::strcmp(name, mNameDisplay->GetTextForDisplay()) != 0) {
      mNameDisplay->SetDirty(false);
      mNameDisplay->SetTextFromPlug(name);
    }
  }
}

void IControl::SetClean()
{
  // Dirty := redraw-after-clean, which is cleared; marks a writer sets while
  // this runs make the exchange fail and are taken into the retry.
  unsigned marks = mMarks.load(std::memory_order_relaxed);
  // Example: marks 3 (dirty and redraw-after-clean) become 1, keeping the control dirty for one
  // more pass; marks 1 become 0.
  while (!mMarks.compare_exchange_weak(marks, (marks & kRedrawAfterClean) ? kDirty : 0u,
                                       std::memory_order_acq_rel, std::memory_order_relaxed)) {}
}

bool IControl::IsDirty() { return (mMarks.load(std::memory_order_acquire) & kDirty) != 0; }

void IControl::SetValueFromUserInput(double value)
{
  if (!(value == GetValue())) {
    StoreValue(value);
    SetDirty(true);
    // Set after SetDirty so the control is drawn again after the next clean.
    mMarks.fetch_or(kRedrawAfterClean, std::memory_order_relaxed);
  }
}

void IControl::PromptUserInput()
{
  if (mParamIdx < 0 || mPromptDisabled || !mPlug) return;
  IParam* param = mPlug->GetParamAtIdx(mParamIdx);
  if (!param) return;

  IRECT rect = mDrawRect;
  // Without display texts the prompt gets a 30 by 16 box centred on the control; with them it
  // keeps the whole rectangle.
  if (param->GetNDisplayTexts() <= 0) {
    const int cx = static_cast<int>(mDrawRect.CenterX());
    const int cy = static_cast<int>(mDrawRect.CenterY());
    rect = IRECT(cx - 15, cy - 8, cx + 15, cy + 8);
  }
  if (IGraphics* graphics = mPlug->GetGraphics()) graphics->PromptUserInput(this, param, &rect);
  mMarks.fetch_or(kRedrawAfterClean, std::memory_order_relaxed);
}

int IControl::AuxParamIdx(int paramIdx) const
{
  for (int i = 0; i < mAuxParams.GetSize(); ++i)
    if (mAuxParams[static_cast<size_t>(i)].mParamIdx == paramIdx) return i;
  return -1;
}

IControl::AuxParam* IControl::GetAuxParam(int idx)
{
  FX_ASSERT(idx > -1 && idx < mAuxParams.GetSize(), "framework/IControl", 166,
            "idx > -1 && idx < mAuxParams.GetSize()");
  return &mAuxParams[static_cast<size_t>(idx)];
}

void IControl::AddAuxParam(int paramIdx)
{
  const int n = mAuxParams.GetSize();
  mAuxParams.Resize(n + 1);
  mAuxParams[static_cast<size_t>(n)].mParamIdx = paramIdx;
}

// ---------------------------------------------------------------- frames

int IControlFrameForValue(double value, int frameCount)
{
  // A count below 1 is taken as a single frame.
  if (frameCount < 1) frameCount = 1;
  // Compared in double before any conversion: a NaN, or a first value from
  // the plug that was never clamped, cannot reach an undefined cast.
  const double x = (frameCount - 1) * value + 0.5;
  if (!(x >= 1.0)) return 1;  // NaN, or i = (int)x <= 0
  if (x >= frameCount) return frameCount;
  return static_cast<int>(x) + 1;
}

// ---------------------------------------------------------------- IBitmapControl

IBitmapControl::IBitmapControl(IFxBase* plug, int x, int y, int paramIdx, const IBitmap& bitmap,
                               const IChannelBlend& blend)
  : IControl(plug, IRECT(x, y, x + bitmap.width, y + bitmap.height / bitmap.FrameCount()), paramIdx, blend),
    mBitmap(bitmap)
{
}

IBitmapControl::~IBitmapControl() = default;

bool IBitmapControl::Draw(IGraphics* graphics)
{
  const int frame = mBitmap.frameCount < 2 ? 1 : IControlFrameForValue(GetValue(), mBitmap.frameCount);
  return graphics->DrawBitmap(&mBitmap, &mDrawRect, frame, &mBlend);
}

// ---------------------------------------------------------------- knobs

IKnobControl::IKnobControl(IFxBase* plug, const IRECT& rect, int paramIdx, int direction, double gearing,
                           const IChannelBlend& blend)
  : IControl(plug, rect, paramIdx, blend), mDirection(direction), mGearing(gearing)
{
}

void IKnobControl::OnMouseDrag(int, int, int dX, int dY, IMouseMod* mod)
{
  double gearing = mGearing;
  // Control or shift makes the drag ten times finer.
  if (mod && (mod->control || mod->shift)) gearing *= 10.0;

  const bool vertical = mDirection == DirectionVertical;
  // The vertical span is negative, so dragging up raises the value: height 100, gearing 4 and dY
  // -20 add 0.05.
  const int span = vertical ? mDrawRect.top - mDrawRect.bottom : mDrawRect.right - mDrawRect.left;
  if (span == 0) return;  // no size to measure the drag against
  StoreValue(GetValue() + static_cast<double>(vertical ? dY : dX) / span / gearing);
  SetDirty(true);
}

IKnobMultiControl::IKnobMultiControl(IFxBase* plug, int x, int y, int paramIdx, const IBitmap& bitmap,
                                     int direction, double gearing, const IChannelBlend& blend)
  : IKnobControl(plug, IRECT(x, y, x + bitmap.width, y + bitmap.height / bitmap.FrameCount()), paramIdx,
                 direction, gearing, blend),
    mBitmap(bitmap)
{
}

IKnobMultiControl::~IKnobMultiControl() = default;

bool IKnobMultiControl::Draw(IGraphics* graphics)
{
  return graphics->DrawBitmap(&mBitmap, &mDrawRect, IControlFrameForValue(GetValue(), mBitmap.frameCount),
                              &mBlend);
}

// ---------------------------------------------------------------- ITextControl

ITextControl::ITextControl(IFxBase* plug, const IRECT& rect, const IText& text, const char* str)
  : IControl(plug, rect)
{
  mText = text;
  KIT_CopyText(mStr, str);
}

bool ITextControl::Draw(IGraphics* graphics)
{
  // A copy, since DrawIText takes a non-const rectangle.
  IRECT rect = mDrawRect;
  return graphics->DrawIText(&mText, mStr, &rect);
}

void ITextControl::SetTextFromPlug(const char* str) { KIT_CopyText(mStr, str); }
