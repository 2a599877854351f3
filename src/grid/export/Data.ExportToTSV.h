#pragma once
// Tab-separated text for spreadsheets and text editors: nothing is quoted, so a text holding a tab,
// CR or LF is written "[INVALID_DATA]" and a binary value "[BLOB_DATA]"; the error log (when set)
// gets one note for each kind replaced. The separator is always the tab, whatever Delimiter holds.

#include "Data.ExportToText.h"

class TTSVExporter : public TTextExporter {
protected:
  void WriteHeader(QIODevice& Stream) override;
  void WriteRecord(QIODevice& Stream, int RecNo) override;
  void EndExport(QIODevice& Stream) override;

private:
  void WriteChecked(QIODevice& Stream, const QString& Text);

  bool FHasTabsOrCRLF = false;
  bool FHasBlobs = false;
};
