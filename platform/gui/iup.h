// The GUI toolkit layer: elements, attributes, names, the main loop, predefined dialogs, the
// valuator and the OpenGL canvas, drawn with FLTK.
//
// Elements are plain data until their dialog is shown: a class, children, a parent and an
// attribute table. IupSetAttribute keeps the pointer it is given; IupSetfAttribute and
// IupSetAttributes keep copies. IupGetAttribute looks an attribute up on the element and then on
// its parents (callback names, titles, values and layout attributes stay with their element).
// A dialog becomes the parent of its menu bar when it is shown.
//
// Callbacks are found by name: an element's callback attribute ("ACTION", "RESIZE_CB",
// "MOUSEMOVE_CB", "CLOSE_CB") holds a name registered with IupSetFunction. Their real types:
//   button, item ACTION         int cb(Ihandle* self)
//   toggle ACTION               int cb(Ihandle* self, int state)
//   GL canvas ACTION            int cb(Ihandle* self, float posx, float posy)   (scroll position)
//   GL canvas RESIZE_CB         int cb(Ihandle* self, int width, int height)
//   valuator MOUSEMOVE_CB       int cb(Ihandle* self, double value)
//   dialog CLOSE_CB             int cb(Ihandle* self)  (IUP_IGNORE keeps the dialog open)
//   "IDLE_ACTION"               int cb(void)
// A callback that returns IUP_CLOSE ends IupMainLoop.
#pragma once

typedef struct Ihandle_ Ihandle;
typedef int (*Icallback)(Ihandle*);

// Callback results.
#define IUP_IGNORE -1
#define IUP_DEFAULT -2
#define IUP_CLOSE -3
#define IUP_CONTINUE -4

// Results of IupOpen, IupShowXY and friends.
#define IUP_NOERROR 0
#define IUP_ERROR 1
#define IUP_OPENED -1

// Positions for IupShowXY.
#define IUP_CENTER 0xFFFF
#define IUP_LEFT 0xFFFE
#define IUP_RIGHT 0xFFFD
#define IUP_MOUSEPOS 0xFFFC
#define IUP_CURRENT 0xFFFB
#define IUP_CENTERPARENT 0xFFFA
#define IUP_TOP IUP_LEFT
#define IUP_BOTTOM IUP_RIGHT

// The toolkit's life. IupOpen gives IUP_NOERROR, or IUP_OPENED when it was open already.
int IupOpen(int* argc = nullptr, char*** argv = nullptr);
void IupClose(void); // destroys every element and empties the name tables
int IupControlsOpen(void);
void IupControlsClose(void);
void IupGLCanvasOpen(void);

// Runs until a callback returns IUP_CLOSE or no dialog is shown; gives IUP_NOERROR.
int IupMainLoop(void);
// Handles the events that are waiting, without blocking; IUP_CLOSE once a callback asked to end.
int IupLoopStep(void);
// Handles waiting events and redraws what needs it.
void IupFlush(void);

// Maps the dialog (windows, menu bar, layout, images) if needed and shows it at x, y on the screen
// (pixels, or one of the positions above). IUP_ERROR for a null or non-dialog element.
int IupShowXY(Ihandle* ih, int x, int y);
int IupHide(Ihandle* ih);
// Destroys the element and its children; names registered for them are forgotten.
void IupDestroy(Ihandle* ih);

// Elements. Titles and action names given to constructors are copied.
Ihandle* IupDialog(Ihandle* child);
Ihandle* IupVbox(Ihandle* child, ...); // children ended by NULL
Ihandle* IupHbox(Ihandle* child, ...); // children ended by NULL
Ihandle* IupFrame(Ihandle* child);
Ihandle* IupFill(void);
Ihandle* IupLabel(const char* title);
Ihandle* IupButton(const char* title, const char* action);
Ihandle* IupToggle(const char* title, const char* action);
Ihandle* IupMenu(Ihandle* child, ...); // items, separators and submenus ended by NULL
Ihandle* IupSubmenu(const char* title, Ihandle* menu);
Ihandle* IupItem(const char* title, const char* action);
Ihandle* IupSeparator(void);
// A palette image: width * height palette indices, top row first (copied). Its colours are the
// attributes "0" .. "255": "R G B" in decimal, or "BGCOLOR" for the background of the control
// that shows it.
Ihandle* IupImage(int width, int height, const unsigned char* pixmap);
// The valuator of the controls library: "HORIZONTAL" or "VERTICAL", range "MIN" 0 to "MAX" 1.
Ihandle* IupVal(const char* type);
// An OpenGL canvas; "BUFFER" = "DOUBLE" asks for double buffering.
Ihandle* IupGLCanvas(const char* action);

// Attributes. A null value removes the attribute.
void IupSetAttribute(Ihandle* ih, const char* name, const char* value);
void IupSetfAttribute(Ihandle* ih, const char* name, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// "NAME=value, NAME2=\"value with blanks\"": each value copied. Gives ih.
Ihandle* IupSetAttributes(Ihandle* ih, const char* text);
char* IupGetAttribute(Ihandle* ih, const char* name);

// Globals (pointer kept, as IupSetAttribute).
void IupSetGlobal(const char* name, const char* value);
char* IupGetGlobal(const char* name);

// Names. IupSetHandle gives the element that held the name before; a null element removes it.
Ihandle* IupSetHandle(const char* name, Ihandle* ih);
Ihandle* IupGetHandle(const char* name);
// Gives the function that held the name before; a null function removes it. Under
// "IDLE_ACTION" the function runs whenever no event is waiting.
Icallback IupSetFunction(const char* name, Icallback func);
Icallback IupGetFunction(const char* name);
// Registers a callback of any of the types above under its common type.
template <typename R, typename... A>
Icallback IupSetFunction(const char* name, R (*func)(A...)) {
    return IupSetFunction(name, reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(func)));
}

// Predefined dialogs, modal to the dialog whose handle name the global "PARENTDIALOG" holds.
void IupMessage(const char* title, const char* message);
void IupMessagef(const char* title, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Single choice (type 1): the 0-based index chosen, or -1 when cancelled; op is the 1-based entry
// chosen at first, max_col the width in characters, max_lin the height in lines. Other types
// give -1.
int IupListDialog(int type, const char* title, int size, const char* const* list, int op,
                  int max_col, int max_lin, int* marks);
// File dialog on a buffer of 1024 bytes that holds the folder and the filter ("./*.*": the current
// folder, every file; either slash separates). The chosen path is written back; 0 for an existing
// file, 1 for a new name, -1 when cancelled or when the path does not fit the buffer.
int IupGetFile(char* filename);
#define IUP_GETFILE_SIZE 1024

// OpenGL canvas.
void IupGLMakeCurrent(Ihandle* ih);
void IupGLSwapBuffers(Ihandle* ih);
