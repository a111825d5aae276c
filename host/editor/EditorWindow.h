/* The stand-in host's AppKit window for the plug-in's editor, a module of
 * its own (zarquel-host-editor.so beside the program) that the program opens
 * only for the editor command, so no other command loads AppKit and the X
 * libraries. Plain C between the two: the window calls back into the host
 * for everything that touches the plug-in.
 *
 * The window has the editor's size and keeps it, as a plug-in's editor has
 * one size: no resize control, and size hints (minimum equal to maximum)
 * that tell a window manager so.
 *
 * Every way the window goes ends the loop as the close button does: the
 * window manager's close request, the window destroyed through X; its
 * title-bar buttons take the first click. Losing the X connection, or
 * AppKit failing, ends the process through Lost or Failed; no AppKit panel
 * ever waits for a user.
 *
 * Threading: the host's main thread runs the window's event loop; an
 * interrupt handler only sets *closeAsked and wakes the loop through wakeFd,
 * as a token posted on any thread does. Lost and Failed run on whichever
 * thread met the failure. */
#ifndef ZQ_HOST_EDITOR_WINDOW_H
#define ZQ_HOST_EDITOR_WINDOW_H

#include <signal.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZQ_EDITOR_WINDOW_MODULE "zarquel-host-editor.so"

typedef struct ZqEditorWindow {
  const char* title;
  int width, height; /* the content area: the editor's size */
  void* context;
  /* Hands the plug-in the window's content view; the library's result code. */
  int32_t (*Open)(void* context, void* parentView);
  /* Takes the editor out of the window, which still exists. */
  void (*Close)(void* context);
  /* The host's idle, each time wakeFd wakes the loop while the window is open. */
  void (*Idle)(void* context);
  /* The window is open and shown, and its event loop about to run. */
  void (*Shown)(void* context);
  volatile sig_atomic_t* closeAsked; /* set: the window closes as if the user closed it */
  /* Readable when the host has work for the loop (tokens posted, a close
   * asked): the window drains it, calls Idle and reads *closeAsked. The loop
   * sleeps until then rather than polling. */
  int wakeFd;
  /* The X connection is gone: the host saves what it was asked to, says
   * reason in one line and ends the process. Never returns. */
  void (*Lost)(void* context, const char* reason);
  /* The window system failed beyond recovery: the host says reason in one
   * line, leaves nothing written and ends the process. Never returns. */
  void (*Failed)(void* context, const char* reason);
} ZqEditorWindow;

/* Checks the X display the window would open on: 0, or -1 with a one-line
 * reason in error. */
int ZqCheckEditorDisplay(char* error, size_t errorSize);
typedef int (*ZqCheckEditorDisplayProc)(char* error, size_t errorSize);

/* Opens the window, runs its event loop until it closes and returns 0; or -1
 * with a one-line reason in error when the editor did not open. */
int ZqRunEditorWindow(const ZqEditorWindow* window, char* error, size_t errorSize);
typedef int (*ZqRunEditorWindowProc)(const ZqEditorWindow* window, char* error, size_t errorSize);

#ifdef __cplusplus
}
#endif

#endif
