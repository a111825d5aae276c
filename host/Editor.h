// The editor command: the plug-in's editor live in a window on the X display,
// as a host whose windows are AppKit's shows it. The window itself lives in
// the host's editor module (editor/EditorWindow.h), opened only here. Knob
// moves come back as the host's control updates as soon as the plug-in posts
// them (a pipe wakes the window's loop, which otherwise sleeps); closing the
// window, or an interrupt, ends the command and writes the state file if one
// was asked for. A lost X connection writes it too and fails in one line,
// whether a read or a write meets it first (SIGPIPE is ignored from the
// window's opening on); a failure of AppKit fails in one line and writes
// nothing.
//
// Threading: the host's main thread, which runs the window's event loop;
// signals only set a flag that the loop reads, and wake the loop.
#pragma once

#include "HostArgs.h"
#include "HostModule.h"

// The host's editor module, loaded and checked for a usable display, or a
// one-line failure; done before the plug-in is loaded.
class EditorWindowModule {
public:
  EditorWindowModule();
  ~EditorWindowModule();
  EditorWindowModule(const EditorWindowModule&) = delete;
  EditorWindowModule& operator=(const EditorWindowModule&) = delete;

  void* RunProc() const { return mRun; }

private:
  void* mHandle = nullptr;
  void* mRun = nullptr;
};

int RunEditor(HostModule& module, const EditorWindowModule& window, const CommandOptions& options);
