#pragma once
// The choice of an ODBC connection string: a file DSN (by default from the driver manager's file-DSN
// folder) or a string typed in or built with our builder (DSNs from SQLDataSources, drivers from
// SQLDrivers, a key=value grid, Test). A password shows masked and is spliced back into the string
// only when the dialog hands the string on.

#include "ViewForm.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QRadioButton;
class QPushButton;
class QTableWidget;
class QLabel;

// The driver manager's folder of file DSNs; "" when it cannot be told.
QString DataLinkDir();
// Fills Strings with the names (without folder) of the "*.dsn" files of Directory (DataLinkDir when
// empty), in the file system's order; answers their number.
int GetDataLinkFiles(QStringList& Strings, const QString& Directory = QString());
// A file chooser for "*.dsn" files; InitialFile when cancelled.
QString PromptDataLinkFile(QWidget* Parent, const QString& InitialFile);
// The builder; InitialString when cancelled.
QString PromptDataSource(QWidget* Parent, const QString& InitialString);
// The data source and driver names the driver manager lists.
QStringList OdbcDataSourceNames();
QStringList OdbcDriverNames();
// Edited with every masked password value replaced by the one of Original at the same key.
QString SpliceConnectionPassword(const QString& Edited, const QString& Original);

class TfrmDataSourceBuilder : public QDialog {
  Q_OBJECT
public:
  explicit TfrmDataSourceBuilder(QWidget* Parent = nullptr);

  // Shows the string's DSN or driver and its other keys in the grid (a password masked).
  void SetConnectionString(const QString& Value);
  // "DSN=name" or "DRIVER={name}", then key=value for each grid row with a key; values with ";" or
  // braces are braced. The password is the real one.
  QString ConnectionString() const;
  // Connects with the string: true, or false with the driver's message (password masked).
  bool TestConnection(QString& Message) const;

  QComboBox* DataSourceBox() const { return FDataSource; }
  QComboBox* DriverBox() const { return FDriver; }
  QTableWidget* Grid() const { return FGrid; }
  QLabel* ResultLabel() const { return FResult; }

private:
  QComboBox* FDataSource;
  QComboBox* FDriver;
  QTableWidget* FGrid;
  QLabel* FResult;
  QString FPassword; // the real value behind the grid's mask
};

// A view form of the layout guide's metrics (its module must have started).
class TfrmConnEdit : public TViewForm {
  Q_OBJECT
public:
  explicit TfrmConnEdit(QWidget* Owner = nullptr);

  // Shows ConnStr, runs modally; the chosen string on OK ("FILEDSN=" + full path for a file DSN,
  // "" for an empty file box), ConnStr on Cancel. "FILE NAME=" is read as "FILEDSN=".
  QString Edit(const QString& ConnStr);

  QRadioButton* UseDataLinkFileRadioButton() const { return FUseFile; }
  QRadioButton* UseConnectionStringRadioButton() const { return FUseString; }
  QComboBox* DataLinkFileComboBox() const { return FFile; }
  QLineEdit* ConnectionStringEdit() const { return FString; }

private:
  void UpdateEnabled();
  QString Result(const QString& Original) const;

  QRadioButton* FUseFile;
  QRadioButton* FUseString;
  QComboBox* FFile;
  QPushButton* FBrowse;
  QLineEdit* FString;
  QPushButton* FBuild;
};

// Runs the editor on ConnStr; true when the string changed.
bool EditConnectionString(QString& ConnStr, QWidget* Owner = nullptr);
