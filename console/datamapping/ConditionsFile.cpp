// Conditions files through the generated scanner and parser.

#include "console/datamapping/ConditionsFile.h"

#include "ConditionsLexer.hpp"
#include "ConditionsParser.hpp"

#include <antlr/ANTLRException.hpp>

#include "common/platform/FileOps.h"
#include "common/platform/InputFiles.h"
#include "common/platform/RegularFile.h"

#include <sstream>

namespace {

// Each way of failing ends as a text in `error` and a false result, so the exceptions handled here
// do not reach the caller. Records appended to `records` before the failure stay, since nothing is
// rolled back.
bool ReadConditionsStream(std::string& error, std::istream& in, std::vector<MappingCondition>* records)
{
    try {
        ConditionsLexer lexer(in);
        ConditionsParser parser(lexer);
        parser.setRecords(records);
        parser.conditionsFile();
        return true;
    } catch (const ConditionsValueError& e) {
        // ConditionsValueError has no base class, so the std::exception handler below would not
        // catch it.
        error = e.message;
    } catch (const ANTLR_USE_NAMESPACE(antlr) ANTLRException& e) {
        error = e.toString();
    } catch (const std::exception& e) {
        error = e.what();
    }
    return false;
}

} // namespace

bool ReadConditionsFile(std::string& error, const std::string& path, std::vector<MappingCondition>* records)
{
    // Only a regular file is read, and a named pipe never holds the window (ReadFileBytes).
    std::string refusal;
    std::error_code ec;
    const std::optional<std::string> text = ReadInputFileBytes(path, ec, &refusal);
    // Without a text there may be a refusal, which InputRefusalMessage puts into words; without
    // one the file counts as not to be opened.
    if (!text) {
        error = refusal.empty() ? "cannot open file: " + path : InputRefusalMessage(path, refusal);
        return false;
    }
    return ReadConditionsText(error, *text, records);
}

bool ReadConditionsText(std::string& error, const std::string& text, std::vector<MappingCondition>* records)
{
    std::istringstream in(text);
    return ReadConditionsStream(error, in, records);
}

// Several field formats share one kind, and a format without a case suits none. Format 7 takes
// CVK_DATE_TIME only, so a record written with a plain date is turned down there. CVK_UNREAD is
// named by no case and gives false for every format.
bool ConditionKindSuitsField(int32_t kind, int32_t fieldFormat)
{
    switch (fieldFormat) {
    case 0:
    case 20:
        return kind == CVK_TEXT;
    case 1:
    case 2:
        return kind == CVK_INTEGER;
    case 3:
        return kind == CVK_IPV4;
    case 4: case 5: case 6: case 9: case 10: case 11: case 14: case 15:
        return kind == CVK_DATE;
    case 7: case 12:
        return kind == CVK_DATE_TIME;
    case 8: case 13: case 16:
        return kind == CVK_TIME;
    default:
        return false;
    }
}
