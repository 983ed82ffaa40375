#pragma once

#include <QString>

class ControlModels;
class FrontEndHooks;
class OperatorNotices;
struct MessageTexts;

// The language file "lng/<code>.ini", relative to a folder.
QString languageFileName(const QString &code);

// The language file to read for this code: "lng/<code>.ini" in the current
// directory when it exists (a local build, an operator's own texts), else the
// one in the data folder; empty when neither exists.
QString findLanguageFile(const QString &code, const QString &dataFolder);

// Puts the texts of the language file for this code on the controls (the
// models and, through the hooks, the window's widgets) and into the message
// texts. Code "en" reads nothing, and a missing file changes nothing; a file
// that cannot be read is reported through notices. The file is found by
// findLanguageFile() with the installed data folder. Returns whether a file
// was read.
bool applyLanguageFile(ControlModels &models, MessageTexts &texts, OperatorNotices &notices,
                       FrontEndHooks &frontEnd, const QString &code);
