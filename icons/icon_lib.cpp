/*
 * Applies attribute lists to IUP elements and loads the toolbar set: icon_lib_load_all calls each
 * builder once, in a fixed order, and each builder colours and registers its images through
 * icon_lib_set_attributes, while icon_lib_load_all discards what each builder gives back.
 */
#include "icons/icon_lib.h"

#include <cstdarg>

Ihandle* icon_lib_set_attributes(const char* handle_name, Ihandle* element, ...) {
    va_list pairs;
    va_start(pairs, element);
    // Arguments alternate name then value: each pass reads a name and stops at NULL, otherwise it
    // reads that name's value next.
    for (const char* name = va_arg(pairs, const char*); name != nullptr;
         name = va_arg(pairs, const char*)) {
        const char* value = va_arg(pairs, const char*);
        IupSetAttribute(element, name, value);
    }
    va_end(pairs);
    if (handle_name != nullptr) IupSetHandle(handle_name, element);
    return element;
}

void icon_lib_load_all(void) {
    icon_lib_build_new();
    icon_lib_build_open();
    icon_lib_build_save();
    icon_lib_build_connect();
    icon_lib_build_capture();
    icon_lib_build_detect();
    icon_lib_build_capture1();
    icon_lib_build_configure();
    icon_lib_build_transfer();
    icon_lib_build_freeze();
    icon_lib_build_print();
    icon_lib_build_preview();
    icon_lib_build_undo();
    icon_lib_build_redo();
    icon_lib_build_cut();
    icon_lib_build_copy();
    icon_lib_build_paste();
    icon_lib_build_zoom_in();
    icon_lib_build_zoom_out();
    icon_lib_build_search();
    icon_lib_build_help();
}
