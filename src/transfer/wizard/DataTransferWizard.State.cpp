// What the wizard keeps: the check for a source script's own BEGIN, the encodings chosen, the script
// file dialog and the controls' states in the settings between runs.
//
// The stored ODBC connection text can hold a password: it is stored protected for the user
// (DataProtection.h); without a Secret Service it is stored without its password, and the user is
// told once.

#include "DataTransferWizard.Form.h"

#include "AppFolders.h"
#include "CheckBox.h"
#include "ComboBox.h"
#include "DataMigration.ScriptText.h"
#include "DataMigration.ScriptTransaction.h"
#include "DataProtection.h"
#include "Edit.h"
#include "KeyValueSettings.Intf.h"
#include "RadioButton.h"
#include "Settings.h"
#include "SysUtils.h"
#include "UI.OpenDialog.Intf.h"
#include "UISettings.Intf.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

const char* const cContext = "TDataTransferWizardForm";

// These helpers are free functions, so the lookup names the form's translation context itself.
QString Tr(const char* Text) { return QCoreApplication::translate(cContext, Text); }

// Compared with the control's object name and also written as the key of its stored line. If the
// control were renamed without this constant, its text would take the plain path and be stored
// unprotected.
const QString cConnectionEditName = QStringLiteral("SourceADOConnectionEdit");
const QString cLastSQLScriptFolder = QStringLiteral("LastSQLScriptFolder");

// Shared by loading and saving, so the user sees the message at most once in a run of the program.
bool GToldConnectionNotProtected = false;

void TellConnectionNotProtected(const QString& Reason) {
  if (GToldConnectionNotProtected)
    return;
  GToldConnectionNotProtected = true;
  // Thrown and caught on the spot so that HandleException runs while an exception is current; the
  // load or save that called this then goes on.
  try {
    throw Exception(Tr("The ODBC connection is remembered without its password: %1").arg(Reason));
  } catch (...) {
    HandleException();
  }
}

// A check box value: any number (non-zero is on) or a Boolean word; nothing for anything else.
std::optional<bool> ReadBoolean(const QString& Value) {
  // SaveControlStates writes -1 for on and 0 for off, so "-1" parses as a number and gives true.
  // "yes" or an empty value gives nullopt, and the loader then leaves the check box as it was.
  const QString text = Value.trimmed();
  bool isNumber = false;
  const qlonglong number = text.toLongLong(&isNumber);
  if (isNumber)
    return number != 0;
  if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
    return true;
  if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
    return false;
  return std::nullopt;
}

} // namespace

// Splits the text into pairs, drops those keyed PWD or Password and joins the rest unchanged:
// "DSN=a;PWD={x;y};UID=u" becomes "DSN=a;UID=u".
QString RemoveConnectionPassword(const QString& ConnectionString) {
  // Pairs end at ";" outside braces; a value in braces may hold ";" and "}}" for a brace.
  QStringList pairs;
  QString pair;
  bool braced = false;
  for (qsizetype i = 0; i < ConnectionString.size(); ++i) {
    const QChar c = ConnectionString[i];
    if (braced) {
      // A doubled brace is copied whole and the index moves past its second half. Taken singly,
      // the first "}" would end the value, and the ";" in "{a}};b}" would split it, leaving part
      // of a password behind as a pair of its own.
      if (c == u'}' && i + 1 < ConnectionString.size() && ConnectionString[i + 1] == u'}') {
        pair += QStringLiteral("}}");
        ++i;
        continue;
      }
      if (c == u'}')
        braced = false;
    } else if (c == u'{') {
      braced = true;
    } else if (c == u';') {
      pairs.append(pair);
      pair.clear();
      continue;
    }
    pair += c;
  }
  // The last pair has no ";" after it and is added here. An empty rest is not, so "DSN=a;" comes
  // back as "DSN=a".
  if (!pair.isEmpty())
    pairs.append(pair);
  QStringList kept;
  for (const QString& item : std::as_const(pairs)) {
    // Only the part before the first "=" counts as the key, so " pwd =x" is dropped while
    // "DSN=PWD" stays.
    const QString key = item.section(QLatin1Char('='), 0, 0).trimmed();
    if (key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0 ||
        key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0)
      continue;
    kept.append(item);
  }
  return kept.join(QLatin1Char(';'));
}

// ---- The source script and the encodings ----------------------------------------------------------------

void TDataTransferWizardForm::CheckSourceScriptTransaction() {
  // While the flag is set the script is not read again and the check box is not touched, so a
  // choice the user made after the first check stands.
  if (FSourceScriptTransactionChecked)
    return;
  const QString fileName = FSourceSQLScriptFileNameEdit->Text();
  const TEncoding* encoding = GetSourceEncoding();
  // The order of the tests matters: the encoding is dereferenced only once it is known not to be
  // null, and the script is read only if the name is that of an existing file. If a test fails the
  // answer is false, and the transaction option gets ticked.
  FSourceScriptUsesTransaction =
      !fileName.isEmpty() && QFileInfo(fileName).isFile() && encoding && ScriptUsesTransaction(fileName, *encoding);
  FSourceScriptTransactionChecked = true;
  FOptionsUseTransactionCheckBox->setChecked(!FSourceScriptUsesTransaction);
  // The Options page follows the answer from the next Next on.
  UpdatePageVisibility();
}

namespace {

// The first checked button in parameter order decides. With none checked the result is nullptr, so
// callers must test it before use.
const TEncoding* EncodingOf(const TDroqRadioButton* Default, const TDroqRadioButton* Ascii,
                            const TDroqRadioButton* Utf8, const TDroqRadioButton* Utf16le,
                            const TDroqRadioButton* Utf16be) {
  if (Default->isChecked())
    return &TEncoding::Default();
  if (Ascii->isChecked())
    return &ScriptAsciiEncoding();
  if (Utf8->isChecked())
    return &TEncoding::UTF8();
  if (Utf16le->isChecked())
    return &TEncoding::Unicode();
  if (Utf16be->isChecked())
    return &TEncoding::BigEndianUnicode();
  return nullptr;
}

} // namespace

const TEncoding* TDataTransferWizardForm::GetSourceEncoding() const {
  return EncodingOf(FSourceSQLScriptEncodingDefaultRadioButton, FSourceSQLScriptEncodingASCIIRadioButton,
                    FSourceSQLScriptEncodingUTF8RadioButton, FSourceSQLScriptEncodingUTF16leRadioButton,
                    FSourceSQLScriptEncodingUTF16beRadioButton);
}

const TEncoding* TDataTransferWizardForm::GetTargetEncoding() const {
  return EncodingOf(FTargetSQLScriptEncodingDefaultRadioButton, FTargetSQLScriptEncodingASCIIRadioButton,
                    FTargetSQLScriptEncodingUTF8RadioButton, FTargetSQLScriptEncodingUTF16leRadioButton,
                    FTargetSQLScriptEncodingUTF16beRadioButton);
}

void TDataTransferWizardForm::BrowseSQLScriptFile(TDroqEdit* Edit, bool IsSave) {
  const std::shared_ptr<IOpenDialog> dialog = GetService<IOpenDialog>();
  const std::shared_ptr<IKeyValueSettings> keyValues = TryGetService<IKeyValueSettings>();
  dialog->SetIsSaveDialog(IsSave);
  dialog->SetDefaultExt(QStringLiteral("sql"));
  dialog->SetFilter(Tr("SQL files") + QStringLiteral(" (*.sql)|*.sql|") + Tr("All files") +
                    QStringLiteral(" (*.*)|*.*"));
  // The settings service is optional here: without it the dialog still works, but no folder is
  // offered or remembered.
  if (keyValues)
    dialog->SetInitialDir(keyValues->GetValues(cLastSQLScriptFolder));
  dialog->SetFileName(Edit->Text());
  // Added to the options the dialog already has, not put in their place.
  dialog->SetOptions(dialog->GetOptions() | (IsSave ? ofOverwritePrompt : ofFileMustExist));
  if (!dialog->Execute())
    return;
  const QString fileName = dialog->GetFileName();
  if (keyValues)
    keyValues->SetValues(cLastSQLScriptFolder, IncludeTrailingPathDelimiter(QFileInfo(fileName).absolutePath()));
  // The save dialog asked before naming an existing file.
  if (IsSave)
    FConfirmedTarget = fileName;
  Edit->SetText(fileName);
}

// ---- The stored state ---------------------------------------------------------------------------------

void TDataTransferWizardForm::LoadWizardState() {
  if (const std::shared_ptr<IQuenlorUISettings> settings = TryGetService<IQuenlorUISettings>())
    LoadControlStates(settings->DataTransferWizardState());
}

void TDataTransferWizardForm::SaveWizardState() {
  const std::shared_ptr<IQuenlorUISettings> settings = TryGetService<IQuenlorUISettings>();
  if (!settings)
    return;
  // The list is built from nothing and replaces the stored one whole, so a control that writes no
  // line now also loses its earlier one.
  QStringList lines;
  SaveControlStates(lines);
  settings->SetDataTransferWizardState(lines);
}

void TDataTransferWizardForm::SaveControlStates(QStringList& List) {
  List.clear();
  // Keeps one line per name: a second value for a name overwrites the first. The "=" belongs to
  // the prefix so that a name does not match a longer one that starts with it.
  auto set = [&List](const QString& Name, const QString& Value) {
    const QString prefix = Name + QLatin1Char('=');
    for (QString& line : List)
      if (line.startsWith(prefix)) {
        line = prefix + Value;
        return;
      }
    List.append(prefix + Value);
  };
  for (QWidget* control : std::as_const(FStateControls)) {
    const QString name = control->objectName();
    if (auto* check = qobject_cast<TDroqCheckBox*>(control)) {
      set(name, check->isChecked() ? QStringLiteral("-1") : QStringLiteral("0"));
    } else if (auto* radio = qobject_cast<TDroqRadioButton*>(control)) {
      // Only a checked button gets a line, so when loading, the line's presence alone says which
      // one to check.
      if (radio->isChecked())
        set(name, QStringLiteral("1"));
    } else if (auto* edit = qobject_cast<TDroqEdit*>(control)) {
      QString text = edit->Text();
      if (name == cConnectionEditName) {
        // The box is empty but a stored text could not be opened earlier: that text, still
        // protected, is written back as it was, so a session without the protection service does
        // not lose it.
        if (text.isEmpty()) {
          text = FUnopenedConnection;
        } else {
          // The prefix marks the value as protected for LoadControlStates, and Base64 keeps the
          // protected bytes within one line of text.
          try {
            TUserDataProtector protector;
            text = cProtectedKeyPrefix + QString::fromLatin1(protector.Protect(text.toUtf8()).toBase64());
          } catch (const EDataProtectionUnavailable& e) {
            const QString withoutPassword = RemoveConnectionPassword(text);
            if (withoutPassword != text)
              TellConnectionNotProtected(e.Message());
            text = withoutPassword;
          }
        }
      }
      if (!text.isEmpty())
        set(name, text);
    } else if (auto* combo = qobject_cast<TDroqComboBox*>(control)) {
      if (!combo->Text().isEmpty())
        set(name, combo->Text());
    }
  }
}

void TDataTransferWizardForm::LoadControlStates(const QStringList& List) {
  for (const QString& line : List) {
    // Split at the first "=" only, because values may hold more: "SourceADOConnectionEdit=DSN=a"
    // gives the value "DSN=a".
    const qsizetype at = line.indexOf(QLatin1Char('='));
    if (at < 0)
      continue;
    const QString name = line.left(at);
    const QString value = line.mid(at + 1);
    QWidget* control = nullptr;
    // Lines naming a control that is not in FStateControls are skipped, so settings with outdated
    // names still load.
    for (QWidget* candidate : std::as_const(FStateControls))
      if (candidate->objectName() == name) {
        control = candidate;
        break;
      }
    if (!control)
      continue;
    if (auto* check = qobject_cast<TDroqCheckBox*>(control)) {
      if (const std::optional<bool> on = ReadBoolean(value))
        check->setChecked(*on);
    } else if (auto* radio = qobject_cast<TDroqRadioButton*>(control)) {
      radio->setChecked(true);
    } else if (auto* edit = qobject_cast<TDroqEdit*>(control)) {
      QString text = value;
      if (name == cConnectionEditName && text.startsWith(cProtectedKeyPrefix)) {
        // Cleared before the attempt, so that only a text which cannot be opened this time is
        // carried to the next save.
        FUnopenedConnection.clear();
        try {
          TUserDataProtector protector;
          text = QString::fromUtf8(
              protector.Unprotect(QByteArray::fromBase64(text.mid(cProtectedKeyPrefix.size()).toLatin1())));
        } catch (const EDataProtectionUnavailable& e) {
          // Kept as stored for the next save; the box stays empty.
          FUnopenedConnection = text;
          TellConnectionNotProtected(e.Message());
          text.clear();
        } catch (const EDataProtectionFailed&) {
          // Here nothing is kept: the box and FUnopenedConnection are both empty, so the next save
          // writes no connection unless one is entered.
          text.clear();
        }
      }
      edit->SetText(text);
    } else if (auto* combo = qobject_cast<TDroqComboBox*>(control)) {
      // findText gives -1 for a value no longer in the list, which deselects the current item; an
      // editable box then has its text emptied too.
      combo->setCurrentIndex(combo->findText(value, Qt::MatchExactly));
      if (combo->currentIndex() < 0)
        combo->setEditText(QString());
    }
  }
}
