// Grammar of the .gcf configuration text. runantlr (ANTLR 2) turns it into
// GodParser and GodLexer at build time; the actions call GodTreeBuilder,
// which builds the tree.
//
// Token types are fixed by the tokens section below: 0 "<0>", 1 EOF,
// 2 "<2>", 3 NULL_TREE_LOOKAHEAD, then LCURLY (4) to DIGIT (25).

header "post_include_hpp" {
#include "common/config/GodTreeBuilder.h"
#include <antlr/CommonToken.hpp>
}

options {
    language = "Cpp";
}

class GodParser extends Parser;
options {
    k = 1;
    exportVocab = God;
    defaultErrorHandler = true;
    buildAST = false;
}

tokens {
    LCURLY; RCURLY; "smp"; "imp"; "vec"; "str"; EQUALS; STR; "int"; INT; "flt"; FLT; "lnk"; "dep";
    LPAREN; RPAREN; ID; COMMA; COLON; WS; LETTER; DIGIT;
}

{
public:
    void setBuilder(GodTreeBuilder& builder) { b = &builder; }

    // Syntax errors are reported, counted, and reading goes on.
    void reportError(const ANTLR_USE_NAMESPACE(antlr)RecognitionException& ex) override
    {
        b->syntaxError(ex.toString());
    }
    void reportError(const ANTLR_USE_NAMESPACE(std)string& s) override { b->syntaxError(s); }
    void reportWarning(const ANTLR_USE_NAMESPACE(std)string& s) override { b->message(s); }

private:
    static ANTLR_USE_NAMESPACE(std)string where(const ANTLR_USE_NAMESPACE(antlr)RefToken& t, const ANTLR_USE_NAMESPACE(std)string& file)
    {
        return file + ":" + std::to_string(t->getLine()) + ":" + std::to_string(t->getColumn()) + ": ";
    }

    GodTreeBuilder* b = nullptr;
}

// One or more containers (the rest of the text is not read), or one scalar
// alone.
god_file
    : ( god_container )+
    | god_scalar EOF
    ;

god_container
{ GodTreeBuilder::DepthGuard depthGuard(*b); int32_t kind = GOD_SMP; }
    : ( "smp" { kind = GOD_SMP; } | "imp" { kind = GOD_IMP; } | "vec" { kind = GOD_VEC; } )
      god_add[GodTreeBuilder::LineContainer]
      { b->beginContainer(kind); }
      LCURLY ( god_container | god_scalar )* RCURLY
      { b->endScalar(); }
    ;

god_scalar
    : "str" god_add[GodTreeBuilder::LineStr] EQUALS s:STR
      { b->setStr(s->getText()); b->endScalar(); }
    | "int" god_add[GodTreeBuilder::LineInt] EQUALS i:INT
      { b->setInt(i->getText()); b->endScalar(); }
    | "flt" god_add[GodTreeBuilder::LineFlt] EQUALS
      ( fi:INT { b->setFlt(fi->getText(), where(fi, getFilename())); }
      | ff:FLT { b->setFlt(ff->getText(), where(ff, getFilename())); }
      )
      { b->endScalar(); }
    | "lnk" god_add[GodTreeBuilder::LineLnk] EQUALS ( god_path[true] )*
      { b->endScalar(); }
    | "dep" god_add[GodTreeBuilder::LineDep] EQUALS ( god_path[false] )*
      { b->endDependency(); }
    ;

// Key, default right, then the rights list.
god_add[GodTreeBuilder::Line line]
{ ANTLR_USE_NAMESPACE(std)string text; bool isInt = false; ANTLR_USE_NAMESPACE(std)string name; }
    : LPAREN god_key[text, isInt]
      { b->applyKey(text, isInt, line); }
      COMMA d:INT
      { b->setDefaultRight(d->getText()); }
      ( COMMA name = god_right COLON l:INT
        { b->setRight(name, l->getText()); }
      )*
      RPAREN
    ;

god_key[ANTLR_USE_NAMESPACE(std)string& text, bool& isInt]
    : s:STR { text = s->getText(); isInt = false; }
    | i:INT { text = i->getText(); isInt = true; }
    ;

// A rights name: an identifier, a kind word, or any name in quotation marks.
god_right returns [ANTLR_USE_NAMESPACE(std)string name]
{ ANTLR_USE_NAMESPACE(antlr)RefToken t = LT(1); }
    : ( ID | STR | "smp" | "imp" | "vec" | "str" | "int" | "flt" | "lnk" | "dep" )
      { name = t->getText(); }
    ;

god_path[bool link]
{ ANTLR_USE_NAMESPACE(std)string text; bool isInt = false; }
    : ( COMMA )? god_key[text, isInt]
      { b->addPath(link, isInt, text); }
    ;


class GodLexer extends Lexer;
options {
    k = 1;
    importVocab = God;
    charVocabulary = '\u0000'..'\u00FF';
    testLiterals = false;
    caseSensitive = true;
    caseSensitiveLiterals = true;
}

{
public:
    // The lexer reads straight from the text in memory [begin, end): the
    // character access below replaces the run time's buffered one.
    void setInput(const char* begin, const char* end)
    {
        m_p = reinterpret_cast<const unsigned char*>(begin);
        m_end = reinterpret_cast<const unsigned char*>(end);
    }

    int LA(unsigned int i) final
    {
        return static_cast<size_t>(m_end - m_p) >= i ? m_p[i - 1] : EOF_CHAR;
    }
    void consume() final
    {
        if (m_p >= m_end)
            return;
        const int c = *m_p++;
        if (inputState->guessing == 0) {
            text += static_cast<char>(c);
            if (c == '\t')
                inputState->column = ((inputState->column - 1) / tabsize + 1) * tabsize + 1;
            else
                ++inputState->column;
        }
    }
    void match(int c) final
    {
        const int la = LA(1);
        if (la != c)
            throw ANTLR_USE_NAMESPACE(antlr)MismatchedCharException(la, c, false, this);
        consume();
    }
    void match(const ANTLR_USE_NAMESPACE(antlr)BitSet& set) final
    {
        const int la = LA(1);
        if (!set.member(la))
            throw ANTLR_USE_NAMESPACE(antlr)MismatchedCharException(la, set, false, this);
        consume();
    }
    void matchRange(int lo, int hi) final
    {
        const int la = LA(1);
        if (la < lo || la > hi)
            throw ANTLR_USE_NAMESPACE(antlr)MismatchedCharException(la, lo, hi, false, this);
        consume();
    }
    void resetText() final
    {
        text.clear();
        inputState->tokenStartColumn = inputState->column;
        inputState->tokenStartLine = inputState->line;
    }

private:
    const unsigned char* m_p = nullptr;
    const unsigned char* m_end = nullptr;
}

// Space, TAB, LF and CR LF; a CR alone is an error.
WS
    : ( ' '
      | '\t'
      | '\n' { newline(); }
      | '\r' '\n' { newline(); }
      )+
      { $setType(ANTLR_USE_NAMESPACE(antlr)Token::SKIP); }
    ;

LCURLY : '{' ;
RCURLY : '}' ;
LPAREN : '(' ;
RPAREN : ')' ;
COMMA  : ',' ;
COLON  : ':' ;
EQUALS : '=' ;

// A text in quotation marks; a backslash escapes a quotation mark or a
// backslash and is dropped. Line breaks and any other byte stand for
// themselves.
STR
    : '"'!
      ( '\\'! ( '"' | '\\' )
      | '\n' { newline(); }
      | ~( '"' | '\\' | '\n' )
      )*
      '"'!
    ;

// INT: an optional '-' and digits. With a point (and optional digits and
// exponent) the token is a FLT; so is a point followed by digits.
INT
    : ( '-' )? ( DIGIT )+
      ( '.' ( DIGIT )* ( ( 'e' | 'E' ) ( '+' | '-' )? ( DIGIT )+ )?
        { $setType(FLT); }
      )?
    | '.' ( DIGIT )+ ( ( 'e' | 'E' ) ( '+' | '-' )? ( DIGIT )+ )?
      { $setType(FLT); }
    ;

protected LETTER : 'a'..'z' | 'A'..'Z' ;
protected DIGIT  : '0'..'9' ;

// An identifier; the eight kind words are literals of their own.
ID
options { testLiterals = true; }
    : ( LETTER | '_' ) ( LETTER | DIGIT | '_' )*
    ;
