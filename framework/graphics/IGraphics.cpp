#include "IGraphics.h"

#include "FxLog.h"
#include "IFxBase.h"
#include "IParam.h"
#include "PIX_Bitmap.h"
#include "PIX_Font.h"
#include "PIX_PNG.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------- caches

namespace {

// Owned objects by key, shared by every editor of the process and kept until
// the process ends. Lookups are linear: a handful of fonts.
template <typename Key, typename Value>
class KeyedCache {
public:
  KeyedCache() = default;
  KeyedCache(const KeyedCache&) = delete;
  KeyedCache& operator=(const KeyedCache&) = delete;

  ~KeyedCache()
  {
    for (int i = 0; i < mEntries.GetSize(); ++i) delete mEntries.Get(i)->value;
    mEntries.DeleteAll();
  }

  // The first entry added under the key, or null.
  Value* Find(const Key& key)
  {
    KIT_Mutex::Guard lock(mMutex);
    for (int i = 0; i < mEntries.GetSize(); ++i)
      if (mEntries.Get(i)->key == key) return mEntries.Get(i)->value;
    return nullptr;
  }

  void Add(Value* value, const Key& key)
  {
    Entry* e = new Entry{key, value};
    KIT_Mutex::Guard lock(mMutex);
    mEntries.Add(e);
  }

private:
  struct Entry {
    Key key;
    Value* value;
  };
  KIT_PtrList<Entry> mEntries;
  KIT_Mutex mMutex;
};

// A font's key: size, orientation, style and face (case matters).
struct FontKey {
  int size;
  int orientation;
  int style;
  char face[32];

  // A style whose face name fills its array without a NUL is cut, never read
  // past; lookups and entries cut it the same way.
  explicit FontKey(const IText* text) : size(text->size), orientation(text->orientation), style(text->style)
  {
    static_assert(sizeof face == sizeof text->fontName, "face as long as the style's");
    std::memcpy(face, text->fontName, sizeof face);
    face[sizeof face - 1] = '\0';
  }

  bool operator==(const FontKey& other) const
  {
    return size == other.size && orientation == other.orientation && style == other.style &&
           std::strcmp(face, other.face) == 0;
  }
};

// Images by resource ID, each with the name it was loaded by, so that an
// image found broken only when first drawn can still be named in its report;
// and whether that report was made, so that it is made once per process. The
// reasons reported are kept too: a cause common to several images (no
// bundle) is said once.
class BitmapStorage {
public:
  BitmapStorage() = default;
  BitmapStorage(const BitmapStorage&) = delete;
  BitmapStorage& operator=(const BitmapStorage&) = delete;

  ~BitmapStorage()
  {
    for (int i = 0; i < mEntries.GetSize(); ++i) delete mEntries.Get(i)->bitmap;
    mEntries.DeleteAll();
  }

  // The first entry added under the ID, or null.
  PIX_IBitmap* Find(int ID)
  {
    KIT_Mutex::Guard lock(mMutex);
    for (int i = 0; i < mEntries.GetSize(); ++i)
      if (mEntries.Get(i)->ID == ID) return mEntries.Get(i)->bitmap;
    return nullptr;
  }

  void Add(PIX_IBitmap* bitmap, int ID, const char* name, bool reported)
  {
    Entry* e = new Entry{ID, bitmap, KIT_String(name), reported};
    KIT_Mutex::Guard lock(mMutex);
    mEntries.Add(e);
  }

  // True, with the image's name, the first time it is asked about a bitmap
  // of the cache, or about another loaded under the same ID (two threads
  // that missed the ID at once each loaded their own); false for any later
  // time and for a bitmap not cached.
  bool FirstReport(const PIX_IBitmap* bitmap, KIT_String* name)
  {
    KIT_Mutex::Guard lock(mMutex);
    const Entry* found = nullptr;
    for (int i = 0; i < mEntries.GetSize() && !found; ++i)
      if (mEntries.Get(i)->bitmap == bitmap) found = mEntries.Get(i);
    if (!found) return false;
    bool first = true;
    for (int i = 0; i < mEntries.GetSize(); ++i) {
      Entry* e = mEntries.Get(i);
      if (e->ID != found->ID) continue;
      first = first && !e->reported;
      e->reported = true;
    }
    if (first) name->Set(found->name.Get());
    return first;
  }

  // True the first time a reason is given.
  bool FirstReason(const char* why)
  {
    KIT_Mutex::Guard lock(mMutex);
    for (int i = 0; i < mReasons.GetSize(); ++i)
      if (std::strcmp(mReasons.Get(i)->Get(), why) == 0) return false;
    mReasons.Add(new KIT_String(why));
    return true;
  }

private:
  struct Entry {
    int ID;
    PIX_IBitmap* bitmap;
    KIT_String name;
    bool reported;
  };
  KIT_PtrList<Entry> mEntries;
  KIT_PtrList<KIT_String> mReasons;
  KIT_Mutex mMutex;
};

using FontStorage = KeyedCache<FontKey, PIX_IFont>;

BitmapStorage s_bitmapCache;
FontStorage s_fontCache;

}  // namespace

// ---------------------------------------------------------------- life cycle

IGraphics::IGraphics(IFxBase* plug, int width, int height, int fps)
  : mPlug(plug), mWidth(width), mHeight(height), mFPS(fps > 0 ? fps : 25)
{
}

IGraphics::~IGraphics()
{
  delete mKeyCatcher;
  mKeyCatcher = nullptr;
  DeleteControls();
  delete mDrawBitmap;
  mDrawBitmap = nullptr;
  delete mScratchBitmap;
  mScratchBitmap = nullptr;
}

void IGraphics::DeleteControls()
{
  while (mControls.GetSize() > 0) mControls.Delete(mControls.GetSize() - 1);
}

void IGraphics::SetKeyCatcher(IControl* control)
{
  if (mKeyCatcher != control) delete mKeyCatcher;
  mKeyCatcher = control;
}

void IGraphics::AttachBackground(int ID, const char* name)
{
  IBitmap bg = LoadIBitmap(ID, name, 1, false);
  mControls.Insert(0, new IBitmapControl(mPlug, 0, 0, -1, bg, IChannelBlend(BlendMethodCopy, 1.0f)));
}

int IGraphics::AttachControl(IControl* control)
{
  mControls.Add(control);
  return mControls.GetSize() - 1;
}

void IGraphics::PrepDraw()
{
  delete mDrawBitmap;
  delete mScratchBitmap;
  mDrawBitmap = new PIX_SysBitmap(mWidth, mHeight);
  mScratchBitmap = new PIX_MemBitmap(0, 0, 4);
}

void IGraphics::Resize(int width, int height)
{
  mWidth = width;
  mHeight = height;
  ReleaseMouseCapture();
  DeleteControls();
  delete mDrawBitmap;
  mDrawBitmap = nullptr;
  delete mScratchBitmap;
  mScratchBitmap = nullptr;
  PrepDraw();
  if (mPlug) mPlug->ResizeGraphics(width, height);
}

// ---------------------------------------------------------------- base virtuals

bool IGraphics::MeasureIText(IText* text, const char* str, IRECT* rect)
{
  return DrawIText(text, str, rect, true);
}
bool IGraphics::WindowIsOpen() { return GetWindow() != nullptr; }
const char* IGraphics::GetGUIAPI() { return ""; }
void* IGraphics::OpenWindow(void*, void*, short, short) { return nullptr; }
void IGraphics::AttachSubWindow(void*) {}
void IGraphics::RemoveSubWindow() {}
void IGraphics::HideMouseCursor() {}
void IGraphics::ShowMouseCursor() {}

// ---------------------------------------------------------------- values from the plug-in

void IGraphics::SetParameterFromPlug(int paramIdx, double value, bool normalized)
{
  if (!normalized) {
    IParam* param = mPlug ? mPlug->GetParamAtIdx(paramIdx) : nullptr;
    if (!param) return;
    value = param->GetNormalized(value);
  }
  const int n = mControls.GetSize();
  for (int i = 0; i < n; ++i) {
    IControl* c = mControls.Get(i);
    if (c->ParamIdx() == paramIdx) c->SetValueFromPlug(value);
    const int aux = c->AuxParamIdx(paramIdx);
    if (aux >= 0) c->SetAuxParamValueFromPlug(aux, value);
  }
}

void IGraphics::SetControlFromPlug(int controlIdx, double normalizedValue)
{
  if (controlIdx >= 0 && controlIdx < mControls.GetSize())
    mControls.Get(controlIdx)->SetValueFromPlug(normalizedValue);
}

void IGraphics::SetAllControlsDirty()
{
  for (int i = 0; i < mControls.GetSize(); ++i) mControls.Get(i)->SetDirty(false);
}

// ---------------------------------------------------------------- redraw

bool IGraphics::IsDirty(IRECT* area)
{
  bool dirty = false;
  for (int i = 0; i < mControls.GetSize(); ++i) {
    IControl* c = mControls.Get(i);
    if (c->IsDirty()) {
      *area = area->Union(c->GetRECT());
      dirty = true;
    }
  }
  return dirty;
}

bool IGraphics::Draw(IRECT* area)
{
  const int n = mControls.GetSize();
  if (n == 0) return true;

  if (mStrictDrawing) {
    mDrawArea = *area;
    for (int i = 0; i < n; ++i) {
      IControl* c = mControls.Get(i);
      const IRECT& r = c->GetRECT();
      if (c->IsHidden()) {
        c->SetClean();
      } else if (area->Intersects(r)) {
        c->Draw(this);
        c->SetClean();
      } else if (r.Width() <= 0 || r.Height() <= 0) {
        // Nothing it could ever draw, and an area that starts at its edge
        // never meets it: left dirty, it would keep every tick redrawing.
        c->SetClean();
      }
      // A control outside the area keeps its mark: a value that arrived
      // after the tick that chose the area is drawn at the next one.
    }
  } else {
    IControl* bg = mControls.Get(0);
    if (bg->IsDirty()) {
      mDrawArea = bg->GetRECT();
      for (int i = 0; i < n; ++i) {
        IControl* c = mControls.Get(i);
        if (i == 0 || !c->IsHidden()) {
          c->Draw(this);
          c->SetClean();
        }
      }
    } else {
      for (int i = 1; i < n; ++i) {
        IControl* ci = mControls.Get(i);
        if (!ci->IsDirty()) continue;
        mDrawArea = ci->GetRECT();
        for (int j = 0; j < n; ++j) {
          IControl* cj = mControls.Get(j);
          if (cj->IsHidden()) continue;
          if (j == i || cj->GetRECT().Intersects(mDrawArea)) cj->Draw(this);
        }
        ci->SetClean();
      }
    }
  }

  if (mShowControlBounds) {
    for (int i = 1; i < n; ++i) {
      IRECT r = mControls.Get(i)->GetRECT();
      DrawRect(&COLOR_GREEN, &r);
    }
  }
  const bool shown = DrawScreen(area);
  return shown && !mImageMissing;
}

// ---------------------------------------------------------------- drawing primitives

bool IGraphics::DrawBitmap(IBitmap* bitmap, IRECT* dest, int frame, const IChannelBlend* blend)
{
  int x = 0, y = 0;
  const int frameCount = bitmap->FrameCount();
  if (frameCount >= 2 && frame >= 2) {
    if (bitmap->horizontalFrames)
      x = static_cast<int>(static_cast<double>(frame - 1) * bitmap->width / frameCount + 0.5);
    else y = static_cast<int>(static_cast<double>(frame - 1) * bitmap->height / frameCount + 0.5);
  }
  return DrawBitmap(bitmap, dest, x, y, blend);
}

bool IGraphics::DrawBitmap(IBitmap* bitmap, IRECT* dest, int srcX, int srcY, const IChannelBlend* blend)
{
  const IRECT r = dest->Intersect(mDrawArea);
  if (r.Width() <= 0 || r.Height() <= 0) return true;
  // An opened image decodes here, on its first draw, and may fail only now.
  const PIX_IBitmap* src = bitmap->bitmap;
  if (!src || !src->getBits()) {
    ImageUndrawable(src);
    return false;
  }

  int mode = PIX_BLIT_ALPHA;
  float weight = 1.0f;
  if (blend) {
    weight = blend->weight;
    switch (blend->method) {
      case BlendMethodCopy:
        mode = PIX_BLIT_COPY;
        break;
      case BlendMethodAdd:
        mode = PIX_BLIT_ADD;
        break;
      case BlendMethodDodge:
        mode = PIX_BLIT_DODGE;
        break;
      default:
        mode = PIX_BLIT_ALPHA;
        break;
    }
  }
  PIX_Blit(mDrawBitmap, bitmap->bitmap, r.left, r.top, srcX + r.left - dest->left, srcY + r.top - dest->top,
           r.Width(), r.Height(), weight, mode);
  return true;
}

bool IGraphics::DrawRect(const IColor* color, IRECT* rect)
{
  const PIX_Pixel c = ToPIXColor(color);
  PIX_Line(mDrawBitmap, rect->left, rect->top, rect->right, rect->top, c, 1.0f, PIX_BLIT_COPY, false);
  PIX_Line(mDrawBitmap, rect->left, rect->bottom, rect->right, rect->bottom, c, 1.0f, PIX_BLIT_COPY, false);
  PIX_Line(mDrawBitmap, rect->left, rect->top, rect->left, rect->bottom, c, 1.0f, PIX_BLIT_COPY, false);
  PIX_Line(mDrawBitmap, rect->right, rect->top, rect->right, rect->bottom, c, 1.0f, PIX_BLIT_COPY, false);
  return true;
}

// ---------------------------------------------------------------- images, fonts, text

IBitmap IGraphics::LoadIBitmap(int ID, const char* name, int frameCount, bool horizontalFrames)
{
  PIX_IBitmap* bitmap = s_bitmapCache.Find(ID);
  if (!bitmap) {
    // Loaded outside the lock: two threads missing the same ID both load,
    // and lookups keep returning the first entry added.
    mLoadError.Set("");
    bitmap = OSLoadBitmap(ID, name);
    const bool imgResourceFound = bitmap != nullptr;
    if (!imgResourceFound) {
      // A broken install must not take the host's process down, and audio
      // never needs the image: its controls get an empty strip and draw
      // nothing. Cached as such, so the failure is reported once.
      const char* why = mLoadError.GetLength() > 0 ? mLoadError.Get() : "the image could not be loaded";
      if (s_bitmapCache.FirstReason(why)) ReportImageFault(name, why);
      bitmap = new PIX_MemBitmap(0, 0);
    }
    s_bitmapCache.Add(bitmap, ID, name, !imgResourceFound);
  }
  // Only an image that failed has no size: opening a PNG refuses one without.
  if (bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0) mImageMissing = true;
  return IBitmap(bitmap, bitmap->getWidth(), bitmap->getHeight(), frameCount, horizontalFrames);
}

void IGraphics::ReportImageFault(const char* name, const char* why) const
{
  // The reason names files, whose paths may hold control characters.
  const std::string line = std::string(mPlug ? mPlug->GetEffectName() : "plug-in") + ": editor image " +
                           (name ? name : "(no name)") + " not loaded: " + why +
                           "; its controls draw nothing";
  // One write, so that lines from other threads or plug-ins do not cut it.
  std::fputs((FxPrintable(line.c_str()) + "\n").c_str(), stderr);
  std::fflush(stderr);
}

void IGraphics::ImageUndrawable(const PIX_IBitmap* bitmap)
{
  mImageMissing = true;
  KIT_String name;
  if (!bitmap || !s_bitmapCache.FirstReport(bitmap, &name)) return;
  const auto* png = dynamic_cast<const PIX_PNGImage*>(bitmap);
  const char* why = png && png->DecodeError()[0] ? png->DecodeError() : "decode error";
  KIT_String text("its pixels could not be decoded (");
  text.Append(why);
  text.Append(")");
  ReportImageFault(name.Get(), text.Get());
}

PIX_IFont* IGraphics::CacheFont(IText* text)
{
  const FontKey key(text);
  if (PIX_IFont* found = s_fontCache.Find(key)) {
    text->cachedFont = found;
    return found;
  }

  PIX_CachedFont* font = new PIX_CachedFont();
  int h = text->size;
  const int escapement = text->orientation * 10;
  const int weight = text->style == TextStyleBold ? FW_BOLD : FW_NORMAL;
  const unsigned long italic = text->style == TextStyleItalic ? 1 : 0;
  unsigned long quality = NONANTIALIASED_QUALITY;
  if (text->quality == TextQualityDefault) quality = DEFAULT_QUALITY;
  else if (text->quality == TextQualityAntiAliased || text->quality == 3) quality = ANTIALIASED_QUALITY;

  for (int pass = 0; pass < 2; ++pass) {
    if (h < 2) h = 2;
    HFONT native =
        CreateFont(h, 0, escapement, escapement, weight, italic, 0, 0, 0, 0, 0, quality, 0, key.face);
    if (!native) {
      delete font;
      return nullptr;
    }
    font->SetFromHFont(native, PIX_FONT_OWNHFONT | PIX_FONT_NATIVE);
    const int lineHeight = font->GetLineHeight();
    // A face reporting no line height cannot be corrected: keep the first font.
    if (pass == 1 || lineHeight == h || lineHeight <= 0) break;
    h = static_cast<int>(static_cast<double>(h * h) / lineHeight + 0.5);
  }

  s_fontCache.Add(font, key);
  text->cachedFont = font;
  return font;
}

bool IGraphics::DrawIText(IText* text, const char* str, IRECT* rect, bool measure)
{
  if (!str || str[0] == '\0') return true;

  PIX_IFont* font = text->cachedFont ? text->cachedFont : CacheFont(text);
  if (!font) return false;

  font->SetTextColor(ToPIXColor(&text->color));
  int flags = PIX_DT_NOCLIP;
  if ((text->color.alpha & 0xFF) != 0xFF) flags |= PIX_DT_USEALPHA;
  if (text->align == TextAlignCenter) flags |= PIX_DT_CENTER;
  else if (text->align != TextAlignNear) flags |= PIX_DT_RIGHT;

  if (!measure) {
    RECT r = {rect->left, rect->top, rect->right, rect->bottom};
    font->DrawText(mDrawBitmap, str, -1, &r, flags);
    return true;
  }

  RECT m = {0, 0, 0, 0};
  font->DrawText(mDrawBitmap, str, -1, &m, flags | PIX_DT_CALCRECT);
  const int w = m.right;
  const int hh = m.bottom;
  if (text->align == TextAlignCenter) {
    rect->left = static_cast<int>(rect->CenterX()) - w / 2;
    rect->right = rect->left + w;
  } else if (text->align == TextAlignNear) {
    rect->right = rect->left + w;
  } else {
    rect->left = rect->right - w;
  }
  rect->bottom = rect->top + hh;
  return true;
}

// ---------------------------------------------------------------- input dispatch

int IGraphics::HitScan(int x, int y) const
{
  for (int i = mControls.GetSize() - 1; i >= 0; --i) {
    IControl* c = mControls.Get(i);
    if (c->IsHidden() || c->IsGrayed()) continue;
    if (c->IsHit(x, y)) return i;
  }
  return -1;
}

int IGraphics::MouseOverScan(int x, int y) const
{
  for (int i = mControls.GetSize() - 1; i >= 0; --i) {
    IControl* c = mControls.Get(i);
    if (c->IsHidden() || (c->IsGrayed() && !c->GetMOWhenGrayed())) continue;
    if (c->IsHit(x, y)) return i;
  }
  return -1;
}

void IGraphics::DropCapture()
{
  mCapturedIdx = -1;
  mLastMouseX = -1;
  mLastMouseY = -1;
}

void IGraphics::ReleaseMouseCapture()
{
  if (mGestureParamIdx >= 0) {
    const int paramIdx = mGestureParamIdx;
    mGestureParamIdx = -1;
    if (mPlug) mPlug->EndInformHostOfParamChange(paramIdx);
  }
  DropCapture();
}

void IGraphics::OnMouseDown(int x, int y, IMouseMod* mod)
{
  ReleaseMouseCapture();
  const int i = HitScan(x, y);
  if (i < 0) return;
  mCapturedIdx = i;
  mLastMouseX = x;
  mLastMouseY = y;
  IControl* c = mControls.Get(i);
  const int paramIdx = c->ParamIdx();
  if (paramIdx >= 0 && mPlug) {
    mPlug->BeginInformHostOfParamChange(paramIdx);
    mGestureParamIdx = paramIdx;
  }
  c->OnMouseDown(x, y, mod);
}

void IGraphics::OnMouseUp(int x, int y, IMouseMod* mod)
{
  int i = mCapturedIdx;
  if (i < 0) i = HitScan(x, y);
  if (i < 0) {
    ReleaseMouseCapture();
    return;
  }
  // The release ends the gesture itself, below.
  mGestureParamIdx = -1;
  DropCapture();
  IControl* c = mControls.Get(i);
  c->OnMouseUp(x, y, mod);
  if (c->ParamIdx() >= 0 && mPlug) mPlug->EndInformHostOfParamChange(c->ParamIdx());
}

void IGraphics::OnMouseDrag(int x, int y, IMouseMod* mod)
{
  if (mCapturedIdx < 0) return;
  if (x == mLastMouseX && y == mLastMouseY) return;
  const int dX = x - mLastMouseX;
  const int dY = y - mLastMouseY;
  mLastMouseX = x;
  mLastMouseY = y;
  mControls.Get(mCapturedIdx)->OnMouseDrag(x, y, dX, dY, mod);
}

bool IGraphics::OnMouseDblClick(int x, int y, IMouseMod* mod)
{
  ReleaseMouseCapture();
  const int i = HitScan(x, y);
  if (i < 0) return false;
  IControl* c = mControls.Get(i);
  if (c->MouseDblAsSingleClick()) {
    mCapturedIdx = i;
    mLastMouseX = x;
    mLastMouseY = y;
    c->OnMouseDown(x, y, mod);
    return true;
  }
  c->OnMouseDblClick(x, y, mod);
  return false;
}

void IGraphics::OnMouseWheel(int x, int y, IMouseMod* mod, int delta)
{
  int i = mCapturedIdx;
  if (i < 0) i = HitScan(x, y);
  if (i < 0) return;
  mControls.Get(i)->OnMouseWheel(x, y, mod, delta);
}

bool IGraphics::OnMouseOver(int x, int y, IMouseMod* mod)
{
  if (!mMouseOverEnabled) return false;
  int i = mCapturedIdx;
  if (i < 0) i = MouseOverScan(x, y);
  if (i < 0) return true;
  mLastMouseX = x;
  mLastMouseY = y;
  mControls.Get(i)->OnMouseOver(x, y, mod);
  if (mMouseOverIdx >= 0 && mMouseOverIdx != i) {
    if (IControl* old = mControls.Get(mMouseOverIdx)) old->OnMouseOut();
  }
  mMouseOverIdx = i;
  return true;
}

bool IGraphics::OnKeyDown(int x, int y, int key)
{
  int i = mCapturedIdx;
  if (i < 0) i = HitScan(x, y);
  if (i > 0) return mControls.Get(i)->OnKeyDown(x, y, key);
  if (mKeyCatcher) return mKeyCatcher->OnKeyDown(x, y, key);
  return false;
}

int IGraphics::GetParamIdxForPTAutomation(int x, int y)
{
  int i = mCapturedIdx;
  if (i < 0) i = HitScan(x, y);
  const int result = i > 0 ? mControls.Get(i)->ParamIdx() : -1;
  mLastClickedParamIdx = result;
  return result;
}

int IGraphics::GetLastClickedParamForPTAutomation()
{
  const int result = mLastClickedParamIdx;
  mLastClickedParamIdx = -1;
  return result;
}

void IGraphics::PromptUserInput(IControl* control, IParam* param, IRECT* rect)
{
  if (!control || !param || !rect) return;

  const int n = param->GetNDisplayTexts();
  const EParamKind kind = param->Kind();
  if (kind == ParamKindEnum || (kind == ParamKindList && n > 0)) {
    char current[32];
    param->GetDisplayForHost(param->GetValue(), false, current, sizeof current, true);
    IPopupMenu menu;
    for (int i = 0; i < n; ++i) {
      const char* t = param->GetDisplayText(i);
      menu.AddItem(new IPopupMenuItem(t, std::strcmp(t, current) == 0 ? MenuItemFlagChecked : 0), -1);
    }
    // The index belongs to the menu the choice was made in, which may be a
    // submenu; no choice there leaves the value alone.
    IPopupMenu* chosen = CreateIPopupMenu(&menu, rect);
    if (chosen && chosen->mChosenIndex >= 0)
      control->SetValueFromUserInput(param->GetNormalized(static_cast<double>(chosen->mChosenIndex)));
    return;
  }

  char text[32];
  param->GetDisplayForHost(param->GetValue(), false, text, sizeof text, false);
  CreateTextEntry(control, control->GetText(), rect, text, param);
}

namespace {

// The whole text must be one finite number, blanks around it allowed.
bool ParseWholeNumber(const char* text, double* out)
{
  if (!text) return false;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

}  // namespace

void IGraphics::SetFromStringAfterPrompt(IControl* control, IParam* param, const char* text)
{
  if (!param || !control) return;

  double value = 0.0;
  const EParamKind kind = param->Kind();
  if (kind == ParamKindList || kind == ParamKindEnum) {
    int v = 0;
    param->MapDisplayText(text, &v);
    value = v;
  } else {
    if (!ParseWholeNumber(text, &value)) return;  // not a number: the parameter stays as it was
    if (param->ShowNegated()) value = -value;
  }
  control->SetValueFromUserInput(param->GetNormalized(value));
}
