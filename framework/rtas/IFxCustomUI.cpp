// The editor bridge: see IFxCustomUI.h.
#include "IFxCustomUI.h"

#include "IFxProcess.h"
#include "IFxRTAS.h"
#include "IGraphics.h"

// Binds the bridge to the process's effect and that effect's editor; the editor may be null, which
// every method below checks before using it.
IFxCustomUI* CreateIFxCustomUI(void* process)
{
  IFxCustomUI* ui = new IFxCustomUI();
  ui->mProcess = static_cast<IFxProcess*>(process);
  ui->mPlug = ui->mProcess->GetPlug();
  ui->mGraphics = ui->mProcess->GetGraphics();
  return ui;
}

IFxCustomUI::~IFxCustomUI() { mGraphics = nullptr; }

// The window is recorded and 1 returned even without an editor; marking all controls dirty makes
// the next tick draw the whole editor.
long IFxCustomUI::Open(void* window, short left, short top)
{
  mWindow = window;
  if (mGraphics) {
    mGraphics->OpenWindow(window, nullptr, left, top);
    mGraphics->SetAllControlsDirty();
    mPlug->OnGUIOpen();
  }
  return 1;
}

long IFxCustomUI::OpenView(void* parentView)
{
  mWindow = parentView;
  if (mGraphics) {
    mGraphics->OpenWindow(parentView);
    mGraphics->SetAllControlsDirty();
    mPlug->OnGUIOpen();
  }
  return 1;
}

// Closes only after Open or OpenView recorded a window; clearing it makes a second Close do
// nothing.
long IFxCustomUI::Close()
{
  if (mWindow && mGraphics) {
    mGraphics->CloseWindow();
    mWindow = nullptr;
  }
  return 1;
}

// The area is ignored: every redraw request becomes a full redraw.
void IFxCustomUI::Draw(long, long, long, long)
{
  if (mGraphics) mGraphics->SetAllControlsDirty();
}

// Without an editor the outputs are left untouched.
void IFxCustomUI::GetRect(short* left, short* top, short* right, short* bottom)
{
  if (!mGraphics) return;
  *left = 0;
  *top = 0;
  *right = static_cast<short>(mGraphics->Width());
  *bottom = static_cast<short>(mGraphics->Height());
}

void IFxCustomUI::SetControlHighlight(long, short, short) {}

// Always index 0, whatever the point.
void IFxCustomUI::GetControlIndexFromPoint(long, long, long* controlIndex) { *controlIndex = 0; }
