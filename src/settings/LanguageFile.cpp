#include "settings/LanguageFile.h"

#include "core/Control.h"
#include "core/ControlModels.h"
#include "core/MessageTexts.h"
#include "core/OperatorNotices.h"
#include "settings/DataFolder.h"
#include "settings/FrontEndHooks.h"
#include "settings/IniDocument.h"
#include "settings/LanguageTable.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace
{

QString textFor(const QString &value, const LanguageTarget &target)
{
    QString text = value;
    if (target.address >= 0)
        text.replace(QLatin1String("%A"), QString::number(target.address), Qt::CaseInsensitive);
    return text + target.suffix;
}

void putCaption(ControlModels &models, FrontEndHooks &frontEnd, const QString &name,
                const QString &text)
{
    // A caption that is kept as a model (a found label, the server
    // button) is set there too, so both front ends show it.
    for (TextControl *control : models.findChildren<TextControl *>(name))
        control->setText(text);
    frontEnd.setCaption(name, text);
}

} // namespace

QString languageFileName(const QString &code)
{
    return QStringLiteral("lng/%1.ini").arg(code);
}

QString findLanguageFile(const QString &code, const QString &dataFolder)
{
    const QString name = languageFileName(code);
    if (QFile::exists(name))
        return name;
    const QString installed = QDir(dataFolder).filePath(name);
    if (QFile::exists(installed))
        return installed;
    return {};
}

bool applyLanguageFile(ControlModels &models, MessageTexts &texts, OperatorNotices &notices,
                       FrontEndHooks &frontEnd, const QString &code)
{
    if (code.isEmpty() || code == QLatin1String("en"))
        return false;
    const QString path = findLanguageFile(code, installedDataFolder());
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        notices.reportError(QStringLiteral("The language file \"%1\" cannot be read: %2")
                                .arg(file.fileName(), file.errorString()));
        return false;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString content = utf8(file.readAll());
    const IniDocument document = IniDocument::parse(content);

    for (const LanguageKey &key : languageTable()) {
        const QString value = document.value(key.section, key.key).value_or(QString());
        if (!value.isEmpty()) {
            for (const LanguageTarget &target : key.targets) {
                const QString text = textFor(value, target);
                switch (target.kind) {
                case LanguageTarget::Caption:
                    putCaption(models, frontEnd, target.control, text);
                    break;
                case LanguageTarget::Hint:
                    frontEnd.setHint(target.control, text);
                    break;
                case LanguageTarget::TrayBalloon:
                    frontEnd.setTrayBalloonText(text);
                    break;
                case LanguageTarget::TrayHint:
                    frontEnd.setTrayHint(text);
                    break;
                case LanguageTarget::Message:
                    texts.*target.text = text;
                    break;
                }
            }
        }
        // The server button shows the start caption, given or built in.
        if (key.key == QLatin1String("Start_server"))
            putCaption(models, frontEnd, QStringLiteral("WEBServerBT"), texts.startServer);
    }
    // Told once the file's texts are in place, so in the file's language.
    if (utf8.hasError())
        notices.reportError(texts.languageNotUtf8.arg(file.fileName()));
    return true;
}
