// The toolbar icon set: 23 palette images of 23 by 23 pixels, each registered under the handle
// name "icon_lib_" followed by its name, so that a control names it in "IMAGE" or "IMINACTIVE".
#pragma once

#include "platform/gui/iup.h"

// Creates and registers the whole set once, after the toolkit is open and before any dialog that
// names an image is shown.
void icon_lib_load_all(void);

// Sets the name/value pairs that follow element (a NULL name ends them) in the order given, then
// registers element under handle_name unless it is NULL. Gives element.
Ihandle* icon_lib_set_attributes(const char* handle_name, Ihandle* element, ...)
    __attribute__((sentinel));

// Each builder creates its image (and its inactive variant, where it has one) and gives the
// element created last.
Ihandle* icon_lib_build_new(void);
Ihandle* icon_lib_build_open(void);
Ihandle* icon_lib_build_save(void);
Ihandle* icon_lib_build_connect(void);
Ihandle* icon_lib_build_capture(void);
Ihandle* icon_lib_build_detect(void);
Ihandle* icon_lib_build_capture1(void);
Ihandle* icon_lib_build_configure(void);
Ihandle* icon_lib_build_transfer(void);
Ihandle* icon_lib_build_freeze(void);
Ihandle* icon_lib_build_print(void);
Ihandle* icon_lib_build_preview(void);
Ihandle* icon_lib_build_undo(void);
Ihandle* icon_lib_build_redo(void);
Ihandle* icon_lib_build_cut(void);
Ihandle* icon_lib_build_copy(void);
Ihandle* icon_lib_build_paste(void);
Ihandle* icon_lib_build_zoom_in(void);
Ihandle* icon_lib_build_zoom_out(void);
Ihandle* icon_lib_build_search(void);
Ihandle* icon_lib_build_help(void);
