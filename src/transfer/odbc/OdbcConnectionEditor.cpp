/*
 * Lets a person choose a connection string, either as a file DSN or as key=value text, and hands
 * it back with its real password. Strings are split into pairs for display and joined again with
 * braces where a value needs them. On screen a password is replaced by a fixed mask, while the
 * real one stays in a field or a widget property; whoever passes the string on must put it back
 * first. The editor opens the builder for the text form, and the builder can try the string on a
 * connection of its own. Cancelling either dialog returns the string it was given.
 */
#include "OdbcConnectionEditor.h"

#include "OdbcDatabase.h"
#include "OdbcApi.h"

#include "Button.h"
#include "ComboBox.h"
#include "Edit.h"
#include "GroupBox.h"
#include "RadioButton.h"
#include "UI.UxGuide.Intf.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <odbcinst.h>

namespace {

const QString cFileName = QStringLiteral("FILE NAME=");
const QString cFileDsn = QStringLiteral("FILEDSN=");

// Key is trimmed and Value is free of its outer braces, so a value has to go through Braced before
// it is written into a string again.
struct TPair {
  QString Key;
  QString Value;
};

// key=value pairs; a braced value loses its braces ("}}" is one brace).
QList<TPair> ParsePairs(const QString& Text) {
  QList<TPair> pairs;
  qsizetype i = 0;
  const qsizetype n = Text.size();
  while (i < n) {
    const qsizetype keyStart = i;
    while (i < n && Text.at(i) != u'=' && Text.at(i) != u';')
      ++i;
    // A key without "=" is kept with an empty value.
    TPair pair{Text.mid(keyStart, i - keyStart).trimmed(), QString()};
    if (i < n && Text.at(i) == u'=') {
      ++i;
      if (i < n && Text.at(i) == u'{') {
        ++i;
        while (i < n) {
          if (Text.at(i) == u'}') {
            if (i + 1 < n && Text.at(i + 1) == u'}') {
              pair.Value += u'}';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          pair.Value += Text.at(i++);
        }
      }
      // Text between a closing brace and the next ";" still belongs to the value: "{a}b" reads as
      // "ab".
      while (i < n && Text.at(i) != u';')
        pair.Value += Text.at(i++);
    }
    if (i < n)
      ++i;
    // Pairs without a key are dropped, so ";;" or a trailing ";" adds nothing.
    if (!pair.Key.isEmpty())
      pairs.append(pair);
  }
  return pairs;
}

// The counterpart of ParsePairs. A value is braced when it holds ";" or a brace, or has outer
// spaces that would be easy to lose; inner "}" are doubled. "a;b}" becomes "{a;b}}}", which
// ParsePairs reads back as "a;b}".
QString Braced(const QString& Value) {
  if (!Value.contains(u';') && !Value.contains(u'{') && !Value.contains(u'}') && Value.trimmed() == Value)
    return Value;
  return u'{' + QString(Value).replace(QStringLiteral("}"), QStringLiteral("}}")) + u'}';
}

bool IsPasswordKey(const QString& Key) {
  return Key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0 ||
         Key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0;
}

// Walks the driver manager's list, starting with SQL_FETCH_FIRST so that an earlier, unfinished
// walk on the shared environment does not matter. The second text of each entry is fetched because
// the call returns it, but it is not used.
QStringList ListNames(bool Drivers) {
  QStringList names;
  SQLHENV env = odbc::Environment();
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLWCHAR name[512] = {};
    SQLWCHAR other[1024] = {};
    SQLSMALLINT nameLength = 0, otherLength = 0;
    const SQLRETURN rc =
        Drivers ? SQLDriversW(env, direction, name, SQLSMALLINT(std::size(name)), &nameLength, other,
                              SQLSMALLINT(std::size(other)), &otherLength)
                : SQLDataSourcesW(env, direction, name, SQLSMALLINT(std::size(name)), &nameLength, other,
                                  SQLSMALLINT(std::size(other)), &otherLength);
    // The end of the list and an error both stop the walk, so callers get the names read so far
    // and no exception.
    if (!odbc::Succeeded(rc))
      break;
    names.append(odbc::FromWide(name));
    direction = SQL_FETCH_NEXT;
  }
  return names;
}

} // namespace

QStringList OdbcDataSourceNames() { return ListNames(false); }
QStringList OdbcDriverNames() { return ListNames(true); }

// Finds each "=" followed by the mask in Edited and puts in the password of Original, braced if
// needed. With Original "UID=a;PWD={p;q}" and Edited "UID=b;PWD=******" the result is
// "UID=b;PWD={p;q}". If Original has several password keys, the last one counts; if it has none,
// the mask is replaced by an empty value.
QString SpliceConnectionPassword(const QString& Edited, const QString& Original) {
  QString password;
  for (const TPair& pair : ParsePairs(Original))
    if (IsPasswordKey(pair.Key))
      password = pair.Value;
  const QString mask = QLatin1String(odbc::cPasswordMask);
  QString result;
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = Edited.indexOf(u'=' + mask, from);
    if (at < 0)
      break;
    // Only the value of a password key, ending the pair.
    const qsizetype keyStart = Edited.lastIndexOf(u';', at) + 1;
    // The key is the text since the last ";" before the match, or since the start when there is
    // none.
    const QString key = Edited.mid(keyStart, at - keyStart).trimmed();
    const qsizetype end = at + 1 + mask.size();
    // The mask must be the complete value. A new password that merely begins with it, such as
    // seven asterisks, is left as typed.
    const bool whole = end == Edited.size() || Edited.at(end) == u';';
    result += Edited.mid(from, at + 1 - from);
    result += (IsPasswordKey(key) && whole) ? Braced(password) : mask;
    // Searching goes on behind the mask in Edited, not in the result, so a password that itself
    // looks like the mask is not replaced again.
    from = end;
  }
  return result + Edited.mid(from);
}

// Tries the FileDSNPath setting of odbcinst.ini first and uses it as it stands. Without one, the
// folder is ODBCDataSources below ODBCSYSINI, or below /etc when that variable is unset or empty:
// "/etc/ODBCDataSources".
QString DataLinkDir() {
  char path[1024] = {};
  SQLGetPrivateProfileString("ODBC", "FileDSNPath", "", path, sizeof(path), "odbcinst.ini");
  if (path[0])
    return QString::fromLocal8Bit(path);
  QString system = qEnvironmentVariable("ODBCSYSINI");
  if (system.isEmpty())
    system = QStringLiteral("/etc");
  return QDir(system).filePath(QStringLiteral("ODBCDataSources"));
}

int GetDataLinkFiles(QStringList& Strings, const QString& Directory) {
  Strings.clear();
  const QString folder = Directory.isEmpty() ? DataLinkDir() : Directory;
  if (folder.isEmpty())
    return 0;
  // A folder that does not exist gives an empty list and the answer 0, not an error.
  Strings = QDir(folder).entryList({QStringLiteral("*.dsn")}, QDir::Files, QDir::Unsorted);
  return int(Strings.size());
}

QString PromptDataLinkFile(QWidget* Parent, const QString& InitialFile) {
  const QString folder = InitialFile.isEmpty() ? DataLinkDir() : QFileInfo(InitialFile).absolutePath();
  const QString chosen =
      QFileDialog::getOpenFileName(Parent, QObject::tr("File DSN"), folder, QObject::tr("File DSNs (*.dsn)"));
  return chosen.isEmpty() ? InitialFile : chosen;
}

QString PromptDataSource(QWidget* Parent, const QString& InitialString) {
  TfrmDataSourceBuilder builder(Parent);
  // The builder lives only for this call and gets the unmasked string, since it does its own
  // masking and returns the real password.
  builder.SetConnectionString(InitialString);
  return builder.exec() == QDialog::Accepted ? builder.ConnectionString() : InitialString;
}

// ---- Builder -------------------------------------------------------------------------------------

TfrmDataSourceBuilder::TfrmDataSourceBuilder(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(tr("ODBC data source"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  FDataSource = new QComboBox(this);
  FDataSource->setObjectName(QStringLiteral("DataSource"));
  // The empty first entry means "none chosen". SetConnectionString resets to index 0 and
  // ConnectionString tests for an empty text, so both depend on it staying first.
  FDataSource->addItem(QString());
  FDataSource->addItems(OdbcDataSourceNames());
  FDriver = new QComboBox(this);
  FDriver->setObjectName(QStringLiteral("Driver"));
  FDriver->addItem(QString());
  FDriver->addItems(OdbcDriverNames());
  // A name the driver manager does not list can still be typed.
  FDataSource->setEditable(true);
  FDriver->setEditable(true);
  form->addRow(tr("Data source (DSN):"), FDataSource);
  form->addRow(tr("or driver:"), FDriver);
  layout->addLayout(form);
  // Eight rows leave space for typing keys by hand; SetConnectionString adds rows when a string
  // has more.
  FGrid = new QTableWidget(8, 2, this);
  FGrid->setHorizontalHeaderLabels({tr("Key"), tr("Value")});
  FGrid->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(FGrid);
  auto* testRow = new QHBoxLayout();
  auto* test = new QPushButton(tr("Test"), this);
  test->setObjectName(QStringLiteral("Test"));
  FResult = new QLabel(this);
  FResult->setWordWrap(true);
  testRow->addWidget(test);
  testRow->addWidget(FResult, 1);
  layout->addLayout(testRow);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The test uses the fields as they are now, so it works before OK and changes nothing in the
  // string. The connection attempt runs inside the click and holds the dialog until it ends.
  connect(test, &QPushButton::clicked, this, [this] {
    QString message;
    FResult->setText(TestConnection(message) ? tr("Connected") : message);
  });
}

void TfrmDataSourceBuilder::SetConnectionString(const QString& Value) {
  // Everything from an earlier string is cleared first, including the password, so that an old one
  // cannot slip in behind a mask that belongs to the new string.
  FGrid->clearContents();
  FDataSource->setCurrentIndex(0);
  FDriver->setCurrentIndex(0);
  FPassword.clear();
  int row = 0;
  for (const TPair& pair : ParsePairs(Value)) {
    if (pair.Key.compare(QLatin1String("DSN"), Qt::CaseInsensitive) == 0) {
      // DSN and DRIVER have boxes of their own and are kept out of the grid; otherwise
      // ConnectionString would write them twice.
      FDataSource->setCurrentText(pair.Value);
      continue;
    }
    if (pair.Key.compare(QLatin1String("DRIVER"), Qt::CaseInsensitive) == 0) {
      FDriver->setCurrentText(pair.Value);
      continue;
    }
    if (row >= FGrid->rowCount())
      FGrid->setRowCount(row + 1);
    QString shown = pair.Value;
    if (IsPasswordKey(pair.Key)) {
      // The grid gets only the mask and FPassword the value. ConnectionString relies on exactly
      // this mask text to know that the cell was not edited.
      FPassword = pair.Value;
      shown = QLatin1String(odbc::cPasswordMask);
    }
    FGrid->setItem(row, 0, new QTableWidgetItem(pair.Key));
    FGrid->setItem(row, 1, new QTableWidgetItem(shown));
    ++row;
  }
}

QString TfrmDataSourceBuilder::ConnectionString() const {
  QStringList parts;
  // A data source wins over a driver when both boxes are filled, and with both empty the string
  // starts with the first grid row. The driver's name is put in braces in every case, as is usual
  // for DRIVER.
  if (!FDataSource->currentText().isEmpty())
    parts.append(QStringLiteral("DSN=") + Braced(FDataSource->currentText()));
  else if (!FDriver->currentText().isEmpty())
    parts.append(QStringLiteral("DRIVER={%1}").arg(QString(FDriver->currentText()).replace(u'}', QStringLiteral("}}"))));
  for (int row = 0; row < FGrid->rowCount(); ++row) {
    // Cells that nobody filled have no item, so both pointers may be null; a row without a key is
    // skipped, and one without a value gives "key=".
    const QTableWidgetItem* key = FGrid->item(row, 0);
    const QTableWidgetItem* value = FGrid->item(row, 1);
    if (!key || key->text().trimmed().isEmpty())
      continue;
    QString text = value ? value->text() : QString();
    // An untouched mask stands for the stored password; any other text in the cell is taken as a
    // new one, and an emptied cell as an empty one.
    if (IsPasswordKey(key->text().trimmed()) && text == QLatin1String(odbc::cPasswordMask))
      text = FPassword;
    parts.append(key->text().trimmed() + u'=' + Braced(text));
  }
  return parts.join(u';');
}

bool TfrmDataSourceBuilder::TestConnection(QString& Message) const {
  TOdbcConnection connection;
  // A connection of its own, gone at the end of the call, so no open connection is touched.
  // Opening reports failure by throwing, which is turned into the message here; Message is not set
  // on success.
  connection.SetConnectionString(ConnectionString());
  try {
    connection.SetConnected(true);
    connection.SetConnected(false);
    return true;
  } catch (const Exception& e) {
    // The message may quote the connection string, so it is masked before it reaches the label.
    Message = odbc::MaskConnectionPassword(e.Message());
    return false;
  }
}

// ---- Connection string editor -------------------------------------------------------------------

TfrmConnEdit::TfrmConnEdit(QWidget* Owner) : TViewForm(Owner) {
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  setFont(guide->GetMainFont());
  SetCaption(tr("Connection string"));
  SetPosition(poOwnerFormCenter);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(guide->GetSpacingDialogBoxMarginHorz(), guide->GetSpacingDialogBoxMarginVert(),
                             guide->GetSpacingDialogBoxMarginHorz(), guide->GetSpacingDialogBoxMarginVert());
  layout->setSpacing(guide->GetSpacingUnrelatedControlsVert());
  auto* group = new TDroqGroupBox(this);
  group->setTitle(tr("Source of connection"));
  auto* inner = new QVBoxLayout(group);
  inner->setContentsMargins(guide->GetSpacingFromLeftEdgeOfGroupBoxHorz(), guide->GetSpacingFirstControlInGroupBoxVert(),
                            guide->GetSpacingFromLeftEdgeOfGroupBoxHorz(), guide->GetSpacingLastControlInGroupBoxVert());
  inner->setSpacing(guide->GetSpacingRelatedControlsVert());
  FUseFile = new TDroqRadioButton(group);
  FUseFile->setText(tr("Use file DSN"));
  FUseFile->setObjectName(QStringLiteral("UseDataLinkFileRadioButton"));
  auto* fileRow = new QHBoxLayout();
  fileRow->setSpacing(guide->GetSpacingRelatedControlsHorz());
  FFile = new TDroqComboBox(group);
  FFile->setEditable(true);
  FBrowse = new TDroqButton(group);
  FBrowse->setText(tr("Browse..."));
  fileRow->addWidget(FFile, 1);
  fileRow->addWidget(FBrowse);
  FUseString = new TDroqRadioButton(group);
  FUseString->setText(tr("Use connection string"));
  FUseString->setObjectName(QStringLiteral("UseConnectionStringRadioButton"));
  // Checked before the signals are connected, so this does not yet call UpdateEnabled; the call at
  // the end of the constructor sets the first state.
  FUseString->setChecked(true);
  auto* stringRow = new QHBoxLayout();
  stringRow->setSpacing(guide->GetSpacingRelatedControlsHorz());
  FString = new TDroqEdit(group);
  FBuild = new TDroqButton(group);
  FBuild->setText(tr("Build..."));
  stringRow->addWidget(FString, 1);
  stringRow->addWidget(FBuild);
  // Both buttons get the wider of the two widths, so that the fields beside them end at the same
  // place in either language-dependent size.
  const int width = qMax(FBrowse->sizeHint().width(), FBuild->sizeHint().width());
  FBrowse->setMinimumWidth(width);
  FBuild->setMinimumWidth(width);
  inner->addWidget(FUseFile);
  inner->addLayout(fileRow);
  inner->addWidget(FUseString);
  inner->addLayout(stringRow);
  layout->addWidget(group);
  auto* bottom = new QHBoxLayout();
  bottom->setSpacing(guide->GetSpacingBetweenButtonsHorz());
  bottom->addStretch(1);
  auto* ok = new TDroqButton(this);
  ok->setText(tr("OK"));
  ok->setDefault(true);
  auto* cancel = new TDroqButton(this);
  cancel->setText(tr("Cancel"));
  for (TDroqButton* button : {ok, cancel}) {
    button->setMinimumHeight(guide->GetCommandButtonHeight());
    bottom->addWidget(button);
  }
  layout->addLayout(bottom);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Switching toggles both buttons, so UpdateEnabled may run twice for one click. It only reads
  // the buttons' state, so the last run settles the outcome.
  connect(FUseFile, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
  connect(FUseString, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
  connect(FBrowse, &QPushButton::clicked, this,
          [this] { FFile->setCurrentText(PromptDataLinkFile(this, FFile->currentText())); });
  connect(FBuild, &QPushButton::clicked, this, [this] {
    // The property "original" holds the string of the last Build with its real password, while the
    // field shows it masked. Edits typed into the field since then are kept: the splice takes the
    // field's text and only the password from the property.
    const QString original = FString->property("original").toString();
    const QString built =
        PromptDataSource(this, original.isEmpty() ? FString->text() : SpliceConnectionPassword(FString->text(), original));
    // The property has to be renewed together with the text; Result would otherwise fill the new
    // mask with the password of an older string.
    FString->setProperty("original", built);
    FString->setText(odbc::MaskConnectionPassword(built));
  });
  QStringList files;
  GetDataLinkFiles(files);
  FFile->addItems(files);
  setMinimumWidth(guide->GetCommandButtonWidth() * 6);
  resize(minimumWidth(), sizeHint().height());
  UpdateEnabled();
}

void TfrmConnEdit::UpdateEnabled() {
  // The file button alone decides, since exactly one of the two choices is active. The widgets are
  // enabled before the focus is set because a disabled widget does not take it.
  const bool file = FUseFile->isChecked();
  FFile->setEnabled(file);
  FBrowse->setEnabled(file);
  FString->setEnabled(!file);
  FBuild->setEnabled(!file);
  (file ? static_cast<QWidget*>(FFile) : FString)->setFocus();
}

QString TfrmConnEdit::Result(const QString& Original) const {
  if (FUseString->isChecked()) {
    // A string built in this dialog has precedence over the one the dialog was opened with, as its
    // password is the newer one.
    const QString original = FString->property("original").toString();
    return SpliceConnectionPassword(FString->text(), original.isEmpty() ? Original : original);
  }
  const QString text = FFile->currentText().trimmed();
  if (text.isEmpty())
    return QString();
  // A text with "/" is taken as a path, and a bare name as a file in the file DSN folder. With
  // that folder at /etc/ODBCDataSources, "sales.dsn" gives
  // "FILEDSN=/etc/ODBCDataSources/sales.dsn".
  if (text.contains(u'/'))
    return cFileDsn + text;
  return cFileDsn + QDir(DataLinkDir()).filePath(text);
}

QString TfrmConnEdit::Edit(const QString& ConnStr) {
  const QString prefix = ConnStr.startsWith(cFileName, Qt::CaseInsensitive) ? cFileName
                         : ConnStr.startsWith(cFileDsn, Qt::CaseInsensitive) ? cFileDsn
                                                                             : QString();
  if (!prefix.isEmpty()) {
    const QString file = ConnStr.mid(prefix.size());
    const QFileInfo info(file);
    // A file in the default folder is shown by name only, like the entries of the list; Result
    // adds the folder again. Files elsewhere keep the whole path, whose "/" tells Result to leave
    // it alone.
    const bool inFolder = QDir(info.absolutePath()) == QDir(DataLinkDir());
    FFile->setCurrentText(inFolder ? info.fileName() : file);
    FUseFile->setChecked(true);
  } else {
    FString->setText(odbc::MaskConnectionPassword(ConnStr));
    FUseString->setChecked(true);
  }
  UpdateEnabled();
  // Cancel hands back the caller's own string and skips Result, so not even the spelling of a
  // prefix changes.
  if (exec() != QDialog::Accepted)
    return ConnStr;
  return Result(ConnStr);
}

bool EditConnectionString(QString& ConnStr, QWidget* Owner) {
  TfrmConnEdit form(Owner);
  const QString result = form.Edit(ConnStr);
  // Compared by text, not by the button pressed: OK without an edit answers false, while OK on a
  // "FILE NAME=" string answers true because its prefix is rewritten.
  const bool changed = result != ConnStr;
  ConnStr = result;
  return changed;
}
