#pragma once
// Identifiers spliced into statements the layer writes itself.

#include <QString>

// A table or column name as a quoted identifier. A plain name (letters, digits, _ and $) is
// upper-cased as the server would; anything else keeps its case and has its quotes doubled.
QString QuotedIdentifier(const QString& name);
