// Cards as CSV (RFC 4180): the reader of files with a header row naming the
// fields, and the quoting of one value for the writer (CsvHeader and
// CsvRecord of card_exchange.h).
#pragma once

#include <istream>
#include <string>
#include <string_view>

#include "cardfile/imported_card.h"

namespace morvane::exchange {

// Reads the header row and then every record, handing each card to sink.
// False with error "line N: ..." on the first fault in the file.
bool ReadCsv(std::istream& in, const CardSink& sink, std::string& error);

// One field's code page 437 bytes as a CSV value (UTF-8, quoted where needed).
std::string CsvField(std::string_view bytes);

}  // namespace morvane::exchange
