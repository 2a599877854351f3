/*
 * Turns the records of a data set into lines of padded text and can put them into an editor.
 * BuildDataSetText works in two passes, because a column's width is known only after the last
 * scanned record: the first stores each visible cell's text in a TDataSetData and widens its
 * column, the second pads the stored texts into lines. Cells, widths and justification are all
 * addressed by field index, so hidden fields keep unused slots.
 */
#include "Grid.DataTools.h"

#include "DataSet.h"
#include "RichEdit.h"
#include "SysUtils.h"
#include "System.ScopeGuard.h"
#include "UI.Progress.h"

#include <QTextCursor>

namespace {

// The progress texts come every this many records.
constexpr int cProgressStep = 314;

// Text padded with blanks to Width, then the column's closing blank.
void AppendCell(QString& Line, const QString& Text, int Width, bool Right) {
  // A text longer than Width gets no padding and is not cut. With Width 3, "7" becomes two blanks,
  // "7" and the closing blank when right-justified, or "7" and three blanks otherwise.
  const qsizetype pad = std::max<qsizetype>(0, Width - Text.size());
  if (Right)
    Line.resize(Line.size() + pad, u' ');
  Line += Text;
  if (!Right)
    Line.resize(Line.size() + pad, u' ');
  Line += u' ';
}

} // namespace

// ---- TDataSetData ------------------------------------------------------------------------------------

TDataSetData::TDataSetData(int FieldCount) : FFieldCount(FieldCount) {}

const QString& TDataSetData::GetValues(int Col, int Row) const {
  Assert(Row >= 0 && Row < Count() && Col >= 0 && Col < FFieldCount, QStringLiteral("TDataSetData: no such value"));
  return FRows[size_t(Row)][size_t(Col)];
}

void TDataSetData::SetValues(int Col, int Row, const QString& Value) {
  Assert(Row >= 0 && Col >= 0 && Col < FFieldCount, QStringLiteral("TDataSetData: no such value"));
  // Setting row 2 of an empty store adds rows 0, 1 and 2, each with FFieldCount empty texts.
  while (Row >= Count())
    FRows.emplace_back(size_t(FFieldCount));
  FRows[size_t(Row)][size_t(Col)] = Value;
}

// ---- Text ---------------------------------------------------------------------------------------------

QString FieldValueAsText(TField* Field) {
  // Tested before the type, so that a null binary field reads as null and not as a blob.
  if (Field->IsNull())
    return QStringLiteral("(null)");
  switch (Field->DataType()) {
  case ftString:
  case ftWideString:
  case ftMemo:
  case ftWideMemo: {
    const QString full = Field->DisplayText();
    // Cutting at both characters in turn leaves the text before whichever comes first: "a\nb\rc"
    // becomes "a\nb" and then "a".
    QString text = full;
    if (const qsizetype cr = text.indexOf(u'\r'); cr >= 0)
      text.truncate(cr);
    if (const qsizetype lf = text.indexOf(u'\n'); lf >= 0)
      text.truncate(lf);
    return text.size() == full.size() ? text : text + QStringLiteral(" (more...)");
  }
  default:
    return Field->IsBlob() ? QStringLiteral("(blob)") : Field->DisplayText();
  }
}

void BuildDataSetText(TDataSet* DataSet, QStringList& Lines, qint64 MemoryLimit, const TDataSetTextProgress& Progress) {
  Lines.clear();
  if (!DataSet || !DataSet->Active())
    return;
  const int fieldCount = DataSet->FieldCount();
  TDataSetData data(fieldCount);
  std::vector<TField*> visible;
  // Filled by position in the loop below but read by field->Index() later, so the two must agree.
  std::vector<int> widths(size_t(fieldCount), 0);
  for (int i = 0; i < fieldCount; ++i) {
    TField* field = DataSet->Fields(i);
    if (!field->Visible())
      continue;
    visible.push_back(field);
    widths[size_t(i)] = int(field->DisplayLabel().size());
  }

  // Each value becomes text once, here; the lines below only pad it.
  bool cut = false;
  int records = 0;
  {
    DataSet->DisableControls();
    // Controls come back on even if reading a field or Progress throws. On the normal path the
    // return to the first record happens before that.
    auto enable = ScopeExit([DataSet] { DataSet->EnableControls(); });
    qint64 memory = 0;
    DataSet->First();
    while (!DataSet->Eof()) {
      for (TField* field : visible) {
        const int index = field->Index();
        QString text = FieldValueAsText(field);
        widths[size_t(index)] = std::max(widths[size_t(index)], int(text.size()));
        memory += text.size();
        data.SetValues(index, records, text);
      }
      ++records;
      // Checked after a whole record, so no row is left half filled: with a limit of 10 and 4
      // characters per record, the third record brings 12 and is still kept.
      if (memory > MemoryLimit) {
        cut = true;
        break;
      }
      if (Progress && records % cProgressStep == 0)
        Progress(QStringLiteral("Scanning %1 records...").arg(records));
      DataSet->Next();
    }
    DataSet->First();
  }

  std::vector<bool> right(size_t(fieldCount), false);
  qsizetype lineWidth = 0;
  for (TField* field : visible) {
    right[size_t(field->Index())] = IsNumericType(field->DataType());
    // The extra 1 is the closing blank: widths 2, 12 and 5 make a line of 3 + 13 + 6 = 22
    // characters.
    lineWidth += widths[size_t(field->Index())] + 1;
  }
  QString line;
  line.reserve(lineWidth);
  for (TField* field : visible)
    AppendCell(line, field->DisplayLabel(), widths[size_t(field->Index())], right[size_t(field->Index())]);
  Lines.append(line);
  line.clear();
  line.reserve(lineWidth);
  for (TField* field : visible) {
    line.resize(line.size() + widths[size_t(field->Index())], u'-');
    line += u' ';
  }
  Lines.append(line);

  // The 3 makes room for the closing lines added after a cut.
  Lines.reserve(Lines.size() + records + 3);
  for (int row = 0; row < records; ++row) {
    line.clear();
    line.reserve(lineWidth);
    for (TField* field : visible) {
      const int index = field->Index();
      AppendCell(line, data.GetValues(index, row), widths[size_t(index)], right[size_t(index)]);
    }
    Lines.append(line);
    if (Progress && row % cProgressStep == 0)
      Progress(QStringLiteral("Generating %1 records...").arg(row));
  }
  if (cut) {
    Lines.append(QString());
    Lines.append(QString());
    Lines.append(QStringLiteral("Could not load all records: memory limit of %1 bytes reached.").arg(MemoryLimit));
  }
  if (Progress)
    Progress(QStringLiteral("Generated %1 records...").arg(records));
}

void ShowDataSetAsText(TDataSet* DataSet, TDroqRichEdit* Editor, qint64 MemoryLimit,
                       const TDataSetTextProgress& Progress) {
  BeginBusyCursor();
  auto busy = ScopeExit([] { EndBusyCursor(); });
  // The former state is put back, so an editor whose updates were already off stays that way.
  const bool updates = Editor->updatesEnabled();
  Editor->setUpdatesEnabled(false);
  auto update = ScopeExit([Editor, updates] { Editor->setUpdatesEnabled(updates); });
  QStringList lines;
  BuildDataSetText(DataSet, lines, MemoryLimit, Progress);
  Editor->setPlainText(lines.join(u'\n'));
  Editor->moveCursor(QTextCursor::Start);
}
