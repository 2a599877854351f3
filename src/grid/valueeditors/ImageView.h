#pragma once
// The picture value editor: a modal dialog that shows the picture of one field of the current record
// scaled to its window. The picture can be replaced from a file, a dropped file or the clipboard,
// saved, copied, cleared, or opened in another program whose saves are taken back. On OK a changed
// picture is written back (an emptied one as NULL) and nothing is posted.
//
//   TfrmImageView::EditImage(dataSet->FieldByName("photo"));
//
// The picture keeps the bytes it came from (the stored value, a loaded or reloaded file) and writes
// them back unchanged; only a pasted bitmap is encoded, as BMP.
//
// An external edit works on a copy in a private temporary folder (mode 0700, the file 0600); the
// copy is watched and reloaded 300 ms after the last change, and goes with the folder when the dialog
// closes.

#include "UI.Graphics.h"
#include "ValueEditorForm.h"

#include <QByteArray>
#include <memory>

class QLabel;
class QTemporaryDir;
class TDroqButton;
class TDroqFileNotification;
class TThreadTimer;

class TfrmImageView : public TValueEditorForm {
  Q_OBJECT
  Q_PROPERTY(QString Title READ Title WRITE SetTitle)
  Q_PROPERTY(bool Modified READ Modified WRITE SetModified)

public:
  // Runs the dialog on the field; nothing for a null field. "Could not load data for field %s" and
  // errors of entering edit state or writing propagate after the form is freed.
  static void EditImage(TField* Field);

  explicit TfrmImageView(QWidget* Owner = nullptr);
  ~TfrmImageView() override;

  void SetReadOnly(bool Value) override;
  QString Title() const { return FTitle; }
  void SetTitle(const QString& Value) { FTitle = Value; }
  bool Modified() const { return FModified; }
  // A new value refreshes the status panels and the OK button.
  void SetModified(bool Value);

  TImage* Image() const { return FImage; }
  QWidget* ImagePanel() const { return FImagePanel; }
  // The text shown in the picture's place when there is no picture to show; hidden otherwise.
  QLabel* NoPictureLabel() const { return FNoPictureLabel; }
  // The picture's bytes in its own format; empty without a picture.
  QByteArray PictureBytes() const;
  // The temporary copy of an external edit; empty until one is made.
  QString TempFileName() const { return FFileName; }

  // Loads bytes as the picture (format by content); unknown or undecodable bytes give no picture.
  void LoadBytes(const QByteArray& Bytes);
  // The buttons' actions and the drop.
  void LoadFromFile();
  void SaveToFile();
  void CopyToClipboard();
  void PasteFromClipboard();
  void ClearImage();
  void EditExternally(bool OpenWith);

  // Sizes the form to the picture: a divisor of its size that fits seven tenths of the screen.
  void FitToImage();
  void LayoutImage();
  void UpdateStatus();

  // The divisor of a picture's size that makes it fit Fraction of the screen: 1 / the lesser of the
  // two axis ratios (at most 1), rounded half to even.
  static int FitDivisor(const QSize& Picture, const QSize& Screen, double Fraction = 0.7);

protected:
  void showEvent(QShowEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void LoadDroppedFile(const QString& FileName) override;

public:
  void done(int Result) override;

private:
  void BuildControls();
  bool HasPicture() const;
  // Loads a picture file; a file that holds no picture is refused with a message and changes nothing.
  bool LoadPictureFile(const QString& FileName);
  // Replaces the picture by the bytes when they hold one that decodes; else false and no change.
  bool TryLoadPicture(const QByteArray& Bytes);
  QString MakeTempFile();
  void TempFileChanged();
  void ReloadTempFile();
  void RemoveTempFile();

  TDroqButton* FLoadButton = nullptr;
  TDroqButton* FSaveButton = nullptr;
  TDroqButton* FCopyButton = nullptr;
  TDroqButton* FPasteButton = nullptr;
  TDroqButton* FClearButton = nullptr;
  TDroqButton* FOpenButton = nullptr;
  TDroqButton* FOpenWithButton = nullptr;
  QWidget* FImagePanel = nullptr;
  TImage* FImage = nullptr;
  QLabel* FNoPictureLabel = nullptr;
  // The value loaded has bytes but no picture could be read from them.
  bool FUnreadable = false;
  QString FTitle;
  TDroqFileNotification* FNotif = nullptr;
  std::unique_ptr<TThreadTimer> FTimer;
  std::unique_ptr<QTemporaryDir> FTempDir;
  QString FFileName;
  TDroqStatusPanel* FStatusPanelModified = nullptr;
  TDroqStatusPanel* FStatusPanelFieldName = nullptr;
  TDroqStatusPanel* FStatusPanelSize = nullptr;
  TDroqStatusPanel* FStatusPanelFormat = nullptr;
  TDroqStatusPanel* FStatusPanelScale = nullptr;
  bool FInitialized = false;
  bool FModified = false;
};
