#pragma once

#include <QString>

class Core;
class FrontEndHooks;

// The language file "lng/<code>.ini", relative to the current directory.
QString languageFileName(const QString &code);

// Puts the texts of the language file for this code on the controls (the
// models in the core and, through the hooks, the window's widgets) and into
// the message texts. Code "en" reads nothing, and a missing file changes
// nothing. Returns whether a file was read.
bool applyLanguageFile(Core &core, FrontEndHooks &frontEnd, const QString &code);
