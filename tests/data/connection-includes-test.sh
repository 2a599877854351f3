#!/usr/bin/env bash
# The connection steps rows for the data sets and hands them over through its row sink; it knows no
# data set. Fails, naming the lines, when a file of the connection folder includes a data-set header.
set -u
folder="$1"
found="$(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"(DataSet|DLDataSet|Data\.DataSet[A-Za-z]*|Data\.Fields|Data\.BufferedData|Data\.MemDataSet|SQLite3\.SQLDataSet|SQLite3\.DataSetData|SQLite3\.Query|SQLite3\.Table)\.h"' "$folder"/*.h "$folder"/*.cpp)"
if [ -n "$found" ]; then
  echo "The connection includes a data set:"
  echo "$found"
  exit 1
fi
