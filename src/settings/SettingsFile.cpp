#include "settings/SettingsFile.h"

#include "core/Control.h"
#include "core/ControlModels.h"
#include "core/IntegerConversion.h"
#include "core/MessageTexts.h"
#include "core/OperatorNotices.h"
#include "platform/FileSync.h"
#include "settings/FrontEndHooks.h"
#include "settings/IniDocument.h"
#include "settings/SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>
#include <string>

namespace
{

// A decimal number (non-zero is true) or the words True and False in any case.
std::optional<bool> parseBoolean(const QString &text)
{
    if (const auto number = parseInteger(text))
        return *number != 0;
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

QString booleanText(bool value)
{
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

// Reads a file whole; nullopt (with the reason) when it exists but cannot be read.
std::optional<QByteArray> readWhole(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return std::nullopt;
    }
    return file.readAll();
}

// Written beside the old file and renamed over it, so the file on disk is
// always whole: the old one or the new one, even if the process is killed or
// the power fails midway.
bool writeWhole(const QString &path, const QByteArray &bytes, QString &error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        error = file.errorString();
        return false;
    }
    if (std::string reason; !platform::syncToDisk(file.handle(), reason)) {
        error = QString::fromLocal8Bit(reason);
        return false; // the temporary file is removed, the old one stays
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

SettingsFile::SettingsFile(ControlModels &models, const MessageTexts &texts,
                           OperatorNotices &notices, FrontEndHooks &frontEnd, const QString &path,
                           bool createFolder)
    : m_models(models), m_texts(texts), m_notices(notices), m_frontEnd(frontEnd), m_path(path),
      m_createFolder(createFolder)
{
}

void SettingsFile::reportIfUnsavable()
{
    // The save writes a new file beside the old one and renames it, so the
    // folder must be writable as well as the file.
    const QFileInfo file(m_path);
    QFileInfo folder(file.absolutePath());
    // A folder the save will create needs its nearest existing parent writable.
    if (m_createFolder)
        while (!folder.exists() && !folder.isRoot())
            folder = QFileInfo(folder.absolutePath());
    QString why;
    if (!folder.isDir())
        why = m_texts.folderMissing.arg(folder.filePath());
    else if (!folder.isWritable())
        why = m_texts.folderReadOnly.arg(folder.filePath());
    else if (file.exists() && !file.isWritable())
        why = m_texts.fileReadOnly;
    if (!why.isEmpty())
        m_notices.reportError(m_texts.settingsUnsavable.arg(m_path, why));
}

void SettingsFile::reportUnconverted(const QString &error, const SettingKey &key)
{
    // Where the value stands, so the operator can mend it.
    m_notices.reportError(
        m_texts.settingAt.arg(error, QDir::toNativeSeparators(m_path), key.section, key.key));
}

SettingsLoad SettingsFile::load()
{
    SettingsLoad result;
    reportIfUnsavable();
    if (!QFileInfo::exists(m_path))
        return result;
    QString error;
    const auto bytes = readWhole(m_path, error);
    if (!bytes) {
        m_notices.reportError(m_texts.settingsUnreadable.arg(m_path, error));
        result.complete = false;
        m_keepCopyOnSave = true;
        return result;
    }
    m_document = IniDocument::parse(QString::fromUtf8(*bytes));
    const IniDocument &document = m_document;

    for (const SettingKey &key : settingsReadOrder()) {
        const auto stored = document.value(key.section, key.key);
        if (!stored)
            continue;
        const QString text = unquote(*stored);
        if (text.isEmpty())
            continue;

        bool flag = false;
        int number = 0;
        if (key.form == ValueForm::Boolean) {
            const auto value = parseBoolean(text);
            if (!value) {
                reportUnconverted(m_texts.invalidBoolean.arg(text), key);
                result.complete = false;
                m_keepCopyOnSave = true;
                return result;
            }
            flag = *value;
        } else if (key.form == ValueForm::Integer) {
            const auto value = parseInteger(text);
            if (!value) {
                reportUnconverted(m_texts.invalidInteger.arg(text), key);
                result.complete = false;
                m_keepCopyOnSave = true;
                return result;
            }
            number = *value;
        }

        switch (key.role) {
        case KeyRole::WindowLeft:
            m_frontEnd.setWindowLeft(number);
            continue;
        case KeyRole::WindowTop:
            m_frontEnd.setWindowTop(number);
            continue;
        case KeyRole::ServerRunning:
            result.flags.serverStart = flag;
            continue;
        case KeyRole::CardOpen:
            result.flags.cardStart[key.card] = flag;
            continue;
        case KeyRole::ListenAddresses:
            m_models.server().setListenAddresses(text);
            continue;
        case KeyRole::Control:
        case KeyRole::TimeOutEnable:
            break;
        }
        Control *control = m_models.findChild<Control *>(key.control);
        if (auto *box = qobject_cast<BoolControl *>(control))
            box->setChecked(flag);
        else if (auto *spin = qobject_cast<IntControl *>(control))
            spin->setValue(number); // clamps to the spin edit's range
        else if (auto *edit = qobject_cast<TextControl *>(control))
            edit->setText(text);
    }
    return result;
}

namespace
{

bool isChecked(const ControlModels &models, const QString &name)
{
    const auto *box = models.findChild<BoolControl *>(name);
    return box && box->isChecked();
}

// The text a key is written with; nullopt when its control does not exist,
// so the stored value stays as it is.
std::optional<QString> currentValue(const ControlModels &models, const FrontEndHooks &frontEnd,
                                    const SettingKey &key)
{
    switch (key.role) {
    case KeyRole::WindowLeft:
        return QString::number(frontEnd.windowLeft());
    case KeyRole::WindowTop:
        return QString::number(frontEnd.windowTop());
    case KeyRole::ServerRunning:
        return booleanText(models.server().isRunning());
    case KeyRole::ListenAddresses:
        return quoteIfNeeded(models.server().listenAddresses());
    case KeyRole::TimeOutEnable: {
        // A time-out that would do nothing on expiry is stored as disabled.
        if (!models.findChild<BoolControl *>(key.control))
            return std::nullopt;
        const QString card = QString::number(key.card);
        const bool anyAction = isChecked(models, QStringLiteral("EnableTimeOutAO1CB") + card) ||
                               isChecked(models, QStringLiteral("EnableTimeOutAO2CB") + card) ||
                               isChecked(models, QStringLiteral("EnableTimeOutDOCB") + card);
        return booleanText(isChecked(models, key.control) && anyAction);
    }
    case KeyRole::Control:
    case KeyRole::CardOpen:
        break;
    }
    const Control *control = models.findChild<Control *>(key.control);
    if (const auto *box = qobject_cast<const BoolControl *>(control))
        return booleanText(box->isChecked());
    if (const auto *spin = qobject_cast<const IntControl *>(control))
        return QString::number(spin->value());
    if (const auto *edit = qobject_cast<const TextControl *>(control))
        return quoteIfNeeded(edit->text());
    return std::nullopt;
}

} // namespace

bool SettingsFile::save()
{
    QByteArray old;
    if (QFileInfo::exists(m_path)) {
        // What the file holds beyond our keys must survive the rewrite, so a
        // file that cannot be read is not replaced.
        QString error;
        const auto bytes = readWhole(m_path, error);
        if (!bytes) {
            m_notices.reportError(m_texts.settingsNotReread.arg(m_path, error));
            return false;
        }
        old = *bytes;
    }

    IniDocument document = IniDocument::parse(QString::fromUtf8(old));
    for (const SettingKey &key : settingsWriteOrder())
        if (const auto value = currentValue(m_models, m_frontEnd, key))
            document.setValue(key.section, key.key, *value);

    QString error;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (m_createFolder && !QDir().mkpath(folder)) {
        m_notices.reportError(
            m_texts.settingsUnsavable.arg(m_path, m_texts.folderNotCreated.arg(folder)));
        return false;
    }
    if (m_keepCopyOnSave && !old.isEmpty()) {
        const QString copy = m_path + QStringLiteral(".bak");
        if (!writeWhole(copy, old, error)) {
            m_notices.reportError(m_texts.copyNotWritten.arg(copy, error));
            return false;
        }
        m_notices.reportError(m_texts.copyKept.arg(copy));
        m_keepCopyOnSave = false;
    }
    if (!writeWhole(m_path, document.toString().toUtf8(), error)) {
        m_notices.reportError(m_texts.settingsUnsavable.arg(m_path, error));
        return false;
    }
    return true;
}
