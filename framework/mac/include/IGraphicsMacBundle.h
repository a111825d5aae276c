// The Mac editor's reach outside its window: images from the plug-in's
// bundle, the modal message box and the well-known paths. IGraphicsMac's
// operations of the same names forward here, passing its bundle identifier.
// Plain C++ interface; the bodies are Objective-C++ over Foundation and the
// CoreFoundation stand-in.
//
// The host loads the plug-in module with the dynamic loader, which tells
// Foundation nothing; so the first lookup by identifier opens, once per
// process, the bundle whose executable holds this code (when that executable
// sits directly in a folder named *.bundle).
//
// Threading: LoadImgFromResourceOSX may run on any thread (the host creates
// instances where it likes); the others belong to the editor's main thread.
// Each makes its own autorelease pool. MacShowMessageBox is modal: it returns
// when the user has answered. No lock is taken here.
#pragma once

class KIT_String;
class PIX_IBitmap;
struct IColor;

// The PNG named by fileName (its folders and extension dropped: resources/img/bg.png
// is the resource bg of type png) from the bundle with the identifier, as a
// new bitmap the caller owns, decoded on first use (PIX_OpenPNG); null for a
// null name, an extension other than png (any case; a name without a dot is
// its own extension), an empty or unknown identifier, a missing resource or
// a file that PIX_OpenPNG refuses.
PIX_IBitmap* LoadImgFromResourceOSX(const char* bundleID, const char* fileName);
// The same; when the result is null and why is not, why is set to one line
// saying what failed, with the file's path when one was found.
PIX_IBitmap* LoadImgFromResourceOSX(const char* bundleID, const char* fileName, KIT_String* why);

// Button sets by type: 4 Yes/No, 3 Yes/No/Cancel, 1 OK/Cancel, else OK.
// Answers 1 for Yes or OK, 7 for No, 2 for Cancel, 0 when the alert failed.
// Null texts show as empty; text that is not UTF-8 is read as Mac Roman.
int MacShowMessageBox(const char* text, const char* caption, int type);

// Each writes the whole of path or, when the bundle or the platform gives no
// path, leaves it unchanged. Paths are UTF-8.
// The bundle's executable: the plug-in module itself, not the host program.
void MacHostPath(const char* bundleID, KIT_String* path);
// The folder holding the bundle, with a trailing "/".
void MacPluginPath(const char* bundleID, KIT_String* path);
void MacDesktopPath(KIT_String* path);
void MacAppSupportPath(KIT_String* path);
// The common body of the last two: the first folder the platform lists for
// the directory constant in the user's domain, tilde expanded, no trailing "/".
void MacUserFolderPath(unsigned long directory, KIT_String* path);

// No colour panel: leaves the colour alone and answers false.
bool MacPromptForColor(IColor* color, const char* prompt);

// Opens the bundle that holds the module at modulePath, so that it is found
// by its identifier; false when the module's folder is not a *.bundle or the
// bundle has no identifier (then why, when given, says which). Done
// automatically for this code's own module. A relative path is taken from
// the working folder.
bool MacOpenModuleBundle(const char* modulePath, KIT_String* why = nullptr);
