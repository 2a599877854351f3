#pragma once
// Loading a JSON DATASET (the row form the copy writes: "columns" with name, type and size, "rows" of
// objects named by field) into a memory data set, so that a paste gets typed values back.

#include <QJsonObject>
#include <QStringList>
#include <QVariant>
#include <QString>

class QIODevice;
class TDataSet;
class TField;
class TDLMemDataSet;

// Reads the whole stream from its start as UTF-8 JSON and loads it. Text that is no JSON object
// raises "Not a JSON DATASET: ..." and loads nothing.
// An "any" column (values of several storage classes, each naming its own) becomes a blob field
// whose value AnyColumnValue reads; AnyFields, when given, receives the names of such fields.
void LoadFromJSON(TDLMemDataSet& DataSet, QIODevice* Stream, QStringList* AnyFields = nullptr);
// The value an "any" column's field holds, by its storage class: QString, qint64, double or
// QByteArray; invalid for null.
QVariant AnyColumnValue(TField* Field);
// The loading step on a parsed document: the fields from "columns" when the data set has none yet,
// then one row per element of "rows". An unknown type word raises "Unsupported data type X" before
// any row is read.
void LoadJSONDataSet(TDataSet* DataSet, const QJsonObject& Document, QStringList* AnyFields = nullptr);
// The loading step on the document's bytes when our own reader takes them (strict JSON that Qt's
// reader reads the same way): the same fields, rows and errors as LoadJSONDataSet on Qt's parse.
// Answers false, the data set untouched, for any other text.
bool LoadJSONText(TDataSet* DataSet, const QByteArray& Bytes, QStringList* AnyFields = nullptr);
// Base64 as the copy writes it: letters, digits, "+", "/", CR and LF, up to two "=" at the end.
bool IsBase64Text(const QString& Text);
// Prepares the store of a data set that keeps its rows itself (a memory data set) for the fields
// just defined; other data sets need nothing.
void CallCreateTable(TDataSet* DataSet);
