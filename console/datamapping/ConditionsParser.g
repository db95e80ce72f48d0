// Grammar of conditions files: entries of an operator, its value or values
// and a quoted output text. runantlr (ANTLR 2) turns it into ConditionsParser
// and ConditionsLexer at build time.
//
// Token types are fixed by the tokens section: 1 end of input, then STR (4)
// to DIGIT (15).

header "post_include_hpp" {
#include "console/datamapping/ConditionsFile.h"
#include <vector>
}

options {
    language = "Cpp";
    // No #line directives: they name the grammar relative to where it was
    // generated, which keeps the compiler cache from reusing the objects.
    genHashLines = false;
}

class ConditionsParser extends Parser;
options {
    k = 4;
    exportVocab = Conditions;
    defaultErrorHandler = true;
    buildAST = false;
}

tokens {
    STR; UNARY_OP; SPACE; BINARY_OP; INT; DOT; COMA; SLASH; AND; TAB; EOL; DIGIT;
}

{
public:
    // The vector each complete entry is appended to.
    void setRecords(ANTLR_USE_NAMESPACE(std)vector<MappingCondition>* records) { m_records = records; }
    // Syntax errors: reported as the run time does (standard error), noted
    // for the entry being read, and the read goes on.
    void reportError(const ANTLR_USE_NAMESPACE(antlr)RecognitionException& ex) override
    {
        m_syntaxError = true;
        Parser::reportError(ex);
    }

private:
    // Whether the decimal number `digits` lies in [low, high] (no overflow:
    // leading zeros are skipped, a longer number is out of range).
    static bool inRange(const ANTLR_USE_NAMESPACE(std)string& digits, long low, long high)
    {
        size_t i = 0;
        while (i + 1 < digits.size() && digits[i] == '0')
            ++i;
        if (digits.size() - i > 9)
            return false;
        long v = 0;
        for (; i < digits.size(); ++i)
            v = v * 10 + (digits[i] - '0');
        return v >= low && v <= high;
    }
    [[noreturn]] static void invalid(const ANTLR_USE_NAMESPACE(std)string& text, const char* what)
    {
        throw ConditionsValueError{text + what};
    }

    ANTLR_USE_NAMESPACE(std)vector<MappingCondition>* m_records = nullptr;
    bool m_syntaxError = false;
}

conditionsFile
    : ( entry )+ EOF
    ;

entry
{ MappingCondition c; }
    : { m_syntaxError = false; }
      condition[c]
      { if (m_syntaxError) c.kind = CVK_UNREAD; }
      ( blank )* s:STR
      {
          c.output = s->getText();
          if (m_records)
              m_records->push_back(c);
      }
      ( blank )*
    ;

blank
    : SPACE
    | TAB
    ;

condition[MappingCondition& c]
{ ANTLR_USE_NAMESPACE(std)string t; int32_t kind = CVK_DATE; int32_t other = CVK_DATE; }
    : u:UNARY_OP { c.op = u->getText(); } SPACE value[c]
    | b:BINARY_OP { c.op = b->getText(); } SPACE
      ( i1:INT { c.value1 = i1->getText(); } andPart i2:INT
        { c.value2 = i2->getText(); c.kind = CVK_INTEGER; }
      | s1:STR { c.value1 = s1->getText(); } andPart s2:STR
        { c.value2 = s2->getText(); c.kind = CVK_TEXT; }
      | t = ipValue { c.value1 = t; } andPart t = ipValue
        { c.value2 = t; c.kind = CVK_IPV4; }
      | t = timeValue { c.value1 = t; } andPart t = timeValue
        { c.value2 = t; c.kind = CVK_TIME; }
      | t = dateValue[kind] { c.value1 = t; } andPart t = dateValue[other]
        { c.value2 = t; c.kind = kind; }
      )
    ;

andPart
    : SPACE AND SPACE
    ;

value[MappingCondition& c]
{ ANTLR_USE_NAMESPACE(std)string t; int32_t kind = CVK_DATE; }
    : i:INT { c.value1 = i->getText(); c.kind = CVK_INTEGER; }
    | s:STR { c.value1 = s->getText(); c.kind = CVK_TEXT; }
    | t = ipValue { c.value1 = t; c.kind = CVK_IPV4; }
    | t = dateValue[kind] { c.value1 = t; c.kind = kind; }
    | t = timeValue { c.value1 = t; c.kind = CVK_TIME; }
    ;

ipValue returns [ANTLR_USE_NAMESPACE(std)string text]
    : a:INT DOT b:INT DOT c:INT DOT d:INT
      {
          text = a->getText() + "." + b->getText() + "." + c->getText() + "." + d->getText();
          if (!inRange(a->getText(), 0, 255) || !inRange(b->getText(), 0, 255) ||
              !inRange(c->getText(), 0, 255) || !inRange(d->getText(), 0, 255))
              invalid(text, " is an invalid IP");
      }
    ;

timeValue returns [ANTLR_USE_NAMESPACE(std)string text]
    : h:INT COMA m:INT COMA s:INT
      {
          text = h->getText() + ":" + m->getText() + ":" + s->getText();
          if (!inRange(h->getText(), 0, 23) || !inRange(m->getText(), 0, 59) || !inRange(s->getText(), 0, 59))
              invalid(text, " is an invalid hour");
      }
    ;

dateValue[int32_t& kind] returns [ANTLR_USE_NAMESPACE(std)string text]
{ ANTLR_USE_NAMESPACE(std)string d, t; }
    : d = datePart t = timePart
      {
          text = d + t;
          kind = t.empty() ? CVK_DATE : CVK_DATE_TIME;
      }
    ;

datePart returns [ANTLR_USE_NAMESPACE(std)string text]
    : m:INT SLASH d:INT SLASH y:INT
      {
          text = m->getText() + "/" + d->getText() + "/" + y->getText();
          if (!inRange(m->getText(), 1, 12) || !inRange(d->getText(), 1, 31) || !inRange(y->getText(), 1970, 3000))
              invalid(text, " is an invalid date");
      }
    ;

timePart returns [ANTLR_USE_NAMESPACE(std)string text]
{ ANTLR_USE_NAMESPACE(std)string t; }
    : SPACE t = timeValue { text = " " + t; }
    | /* nothing */
    ;


class ConditionsLexer extends Lexer;
options {
    k = 2;
    importVocab = Conditions;
    charVocabulary = '\u0000'..'\u00FF';
    testLiterals = false;
    caseSensitive = true;
}

// A text in quotation marks; a backslash escapes a quotation mark or a
// backslash and is dropped; line breaks and any other byte stand for themselves.
STR
    : '"'!
      ( '\\'! ( '"' | '\\' )
      | '\n' { newline(); }
      | ~( '"' | '\\' | '\n' )
      )*
      '"'!
    ;

UNARY_OP
    : '='
    | '#'
    | "CONTAINS"
    | "MISSES"
    | ">="
    | "<="
    | '>'
    | '<'
    ;

SPACE : ' ' ;

BINARY_OP
    : "BETWEEN"
    | "NOT BETWEEN"
    ;

protected DIGIT : '0'..'9' ;

INT : ( DIGIT )+ ;

DOT : '.' ;

COMA : ':' ;

SLASH : '/' ;

AND : "AND" ;

TAB : '\t' ;

// Line ends are discarded; they only count lines for messages.
EOL
    : ( '\n' | '\r' '\n' )
      { newline(); $setType(ANTLR_USE_NAMESPACE(antlr)Token::SKIP); }
    ;
