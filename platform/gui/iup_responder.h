// The one place where the predefined dialogs (IupMessage, IupMessagef, IupListDialog, IupGetFile)
// meet the user. The toolkit's own responder shows FLTK windows; tests put in one of their own
// that answers without a window and records what was asked.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/iup.h"

class IupResponder {
public:
    virtual ~IupResponder() = default;
    // A message box with one OK button; parent is the dialog "PARENTDIALOG" names, or null.
    virtual void message(Ihandle* parent, const std::string& title, const std::string& text) = 0;
    // A single-choice list; gives the 0-based entry chosen or -1 for cancel. preselected is
    // 0-based; columns and lines are the list's size in characters and lines.
    virtual int list(Ihandle* parent, const std::string& title,
                     const std::vector<std::string>& entries, int preselected, int columns,
                     int lines) = 0;
    // A file dialog over folder (empty: the current one) showing names that match filter
    // ("*": all). Gives false for cancel, else true with the chosen path in path.
    virtual bool file(Ihandle* parent, const std::string& folder, const std::string& filter,
                      std::string& path) = 0;
};

// Puts in a responder (not owned) and gives the one before; null puts the toolkit's own back.
IupResponder* iupSetResponder(IupResponder* responder);
