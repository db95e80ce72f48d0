// Grammar of the .gcf configuration text. runantlr (ANTLR 2) turns it into
// GodParser and GodLexer at build time; the actions call GodTreeBuilder,
// which builds the tree.
//
// Token types are fixed by the tokens section below: 0 "<0>", 1 EOF,
// 2 "<2>", 3 NULL_TREE_LOOKAHEAD, then LCURLY (4) to DIGIT (25).

header "post_include_hpp" {
#include "common/config/GodToken.h"
#include "common/config/GodTreeBuilder.h"
#include <antlr/MismatchedCharException.hpp>
#include <antlr/NoViableAltForCharException.hpp>
#include <antlr/MismatchedTokenException.hpp>
#include <antlr/NoViableAltException.hpp>
#include <antlr/TokenStream.hpp>
}

options {
    language = "Cpp";
    // No #line directives: they name the grammar relative to where it was
    // generated, which keeps the compiler cache from reusing the objects.
    genHashLines = false;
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
    // The parser takes its tokens straight from the lexer, one at a time
    // (one token of look-ahead): the token access below replaces the run
    // time's token buffer.
    void start(GodTreeBuilder& builder, ANTLR_USE_NAMESPACE(antlr)TokenStream& lexer)
    {
        b = &builder;
        m_lexer = &lexer;
        consume();
    }

    int LA(unsigned int) final { return m_type; }
    ANTLR_USE_NAMESPACE(antlr)RefToken LT(unsigned int) final { return m_token; }
    void consume() final
    {
        m_token = m_lexer->nextToken();
        m_type = m_token->getType();
    }
    void match(int t) final
    {
        if (m_type != t)
            mismatch(t, false);
        consume();
    }
    void match(const ANTLR_USE_NAMESPACE(antlr)BitSet& set) final
    {
        if (!set.member(m_type))
            mismatch(set);
        consume();
    }
    void matchNot(int t) final
    {
        if (m_type == t)
            mismatch(t, true);
        consume();
    }

    // Syntax errors are reported, counted, and reading goes on. A message quotes at most the
    // first bytes of the offending token.
    void reportError(const ANTLR_USE_NAMESPACE(antlr)RecognitionException& ex) override
    {
        const auto* noViable = dynamic_cast<const ANTLR_USE_NAMESPACE(antlr)NoViableAltException*>(&ex);
        if (noViable && noViable->token) {
            const ANTLR_USE_NAMESPACE(antlr)NoViableAltException shown(quoted_token(noViable->token), ex.getFilename());
            b->syntaxError(shown.toString());
            return;
        }
        b->syntaxError(ex.toString());
    }
    void reportError(const ANTLR_USE_NAMESPACE(std)string& s) override { b->syntaxError(s); }
    void reportWarning(const ANTLR_USE_NAMESPACE(std)string& s) override { b->message(s); }

private:
    [[noreturn]] __attribute__((noinline)) void mismatch(int t, bool matchNot)
    {
        throw ANTLR_USE_NAMESPACE(antlr)MismatchedTokenException(getTokenNames(), getNumTokens(), quoted_token(m_token), t, matchNot, getFilename());
    }
    [[noreturn]] __attribute__((noinline)) void mismatch(const ANTLR_USE_NAMESPACE(antlr)BitSet& set)
    {
        throw ANTLR_USE_NAMESPACE(antlr)MismatchedTokenException(getTokenNames(), getNumTokens(), quoted_token(m_token), set, false, getFilename());
    }

    // The token as a message shows it: a copy whose text is cut to what a message quotes.
    static ANTLR_USE_NAMESPACE(antlr)RefToken quoted_token(const ANTLR_USE_NAMESPACE(antlr)RefToken& t)
    {
        const std::string& text = text_of(t);
        if (text.size() <= GodTreeBuilder::kMaxQuoted)
            return t;
        ANTLR_USE_NAMESPACE(antlr)RefToken copy = GodToken::factory();
        copy->setType(t->getType());
        copy->setText(GodTreeBuilder::quoted(text));
        copy->setLine(t->getLine());
        copy->setColumn(t->getColumn());
        return copy;
    }

    static const std::string& text_of(const ANTLR_USE_NAMESPACE(antlr)RefToken& t)
    {
        return static_cast<const GodToken*>(t.get())->text_ref();
    }

    GodTreeBuilder* b = nullptr;
    ANTLR_USE_NAMESPACE(antlr)TokenStream* m_lexer = nullptr;
    ANTLR_USE_NAMESPACE(antlr)RefToken m_token;
    int m_type = 0;
}

// One or more containers, or one scalar alone. Anything after the last
// container (a '}' left over when a line that opened a container is lost)
// is a syntax error, not read.
god_file
    : ( god_container )+
      { if (LA(1) != ANTLR_USE_NAMESPACE(antlr)Token::EOF_TYPE) b->textAfterTree(LT(1)->getLine(), getTokenName(LA(1))); }
    | god_scalar EOF
    ;

god_container
{ GodTreeBuilder::DepthGuard depthGuard(*b, LT(1)->getLine(), LT(1)->getColumn()); int32_t kind = GOD_SMP; }
    : ( "smp" { kind = GOD_SMP; } | "imp" { kind = GOD_IMP; } | "vec" { kind = GOD_VEC; } )
      god_add[GodTreeBuilder::LineContainer]
      { b->beginContainer(kind); }
      LCURLY ( god_container | god_scalar )* RCURLY
      { b->endScalar(); }
    ;

god_scalar
    : "str" god_add[GodTreeBuilder::LineStr] EQUALS s:STR
      { b->setStr(text_of(s)); b->endScalar(); }
    | "int" god_add[GodTreeBuilder::LineInt] EQUALS i:INT
      { b->setInt(text_of(i)); b->endScalar(); }
    | "flt" god_add[GodTreeBuilder::LineFlt] EQUALS
      ( fi:INT { b->setFlt(text_of(fi), fi->getLine(), fi->getColumn()); }
      | ff:FLT { b->setFlt(text_of(ff), ff->getLine(), ff->getColumn()); }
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
      { b->applyKey(text, isInt, line, LT(1)->getLine()); }
      COMMA d:INT
      { b->setDefaultRight(text_of(d)); }
      ( COMMA name = god_right COLON l:INT
        { b->setRight(name, text_of(l)); }
      )*
      RPAREN
    ;

god_key[ANTLR_USE_NAMESPACE(std)string& text, bool& isInt]
    : s:STR { text = text_of(s); isInt = false; }
    | i:INT { text = text_of(i); isInt = true; }
    ;

// A rights name: an identifier, a kind word, or any name in quotation marks.
god_right returns [ANTLR_USE_NAMESPACE(std)string name]
{ ANTLR_USE_NAMESPACE(antlr)RefToken t = LT(1); }
    : ( ID | STR | "smp" | "imp" | "vec" | "str" | "int" | "flt" | "lnk" | "dep" )
      { name = text_of(t); }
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
                tab_column();
            else
                ++inputState->column;
        }
    }
    void match(int c) final
    {
        if (LA(1) != c)
            mismatch(c);
        consume();
    }
    void match(const ANTLR_USE_NAMESPACE(antlr)BitSet& set) final
    {
        if (!set.member(LA(1)))
            mismatch(set);
        consume();
    }
    void matchRange(int lo, int hi) final
    {
        const int la = LA(1);
        if (la < lo || la > hi)
            mismatch(lo, hi);
        consume();
    }

    // The body of a STR after its opening quotation mark, up to (not
    // including) the closing one: plain bytes are taken in runs; a
    // backslash must be followed by a quotation mark or a backslash.
    void scan_string_body()
    {
        for (;;) {
            const unsigned char* run = m_p;
            while (m_p < m_end && *m_p != '"' && *m_p != '\\' && *m_p != '\n' && *m_p != '\t')
                ++m_p;
            text.append(reinterpret_cast<const char*>(run), static_cast<size_t>(m_p - run));
            inputState->column += static_cast<int>(m_p - run);
            if (m_p >= m_end || *m_p == '"')
                return;
            if (*m_p == '\n') {
                consume();
                newline();
            } else if (*m_p == '\t') {
                consume();
            } else {
                ++m_p;  // the escaping backslash is dropped
                ++inputState->column;
                const int c = LA(1);
                if (c != '"' && c != '\\')
                    no_viable(c);
                consume();
            }
        }
    }

    // The rest of an identifier: letters, digits and '_'.
    void scan_identifier_tail()
    {
        const unsigned char* run = m_p;
        while (m_p < m_end && (((*m_p | 0x20) >= 'a' && (*m_p | 0x20) <= 'z') || (*m_p >= '0' && *m_p <= '9') || *m_p == '_'))
            ++m_p;
        text.append(reinterpret_cast<const char*>(run), static_cast<size_t>(m_p - run));
        inputState->column += static_cast<int>(m_p - run);
    }

    // Further blanks after the first one of a WS; a CR must be followed by LF.
    void skip_blanks()
    {
        while (m_p < m_end) {
            switch (*m_p) {
            case ' ':
                ++m_p;
                ++inputState->column;
                break;
            case '\t':
                ++m_p;
                tab_column();
                break;
            case '\n':
                ++m_p;
                newline();
                break;
            case '\r':
                ++m_p;
                ++inputState->column;
                if (LA(1) != '\n')
                    mismatch('\n');
                ++m_p;
                newline();
                break;
            default:
                return;
            }
        }
    }

    // Punctuation carries no text the parser needs: one token object per
    // type is reused (the parser holds one token at a time), with the
    // position of the latest occurrence for messages.
    ANTLR_USE_NAMESPACE(antlr)RefToken makeToken(int t) final
    {
        if (t >= LCURLY && t <= COLON && m_reusable[t]) {
            ANTLR_USE_NAMESPACE(antlr)RefToken& tok = m_reused[t];
            if (!tok)
                tok = GodToken::factory();
            tok->setType(t);
            tok->setLine(inputState->tokenStartLine);
            tok->setColumn(inputState->tokenStartColumn);
            return tok;
        }
        return CharScanner::makeToken(t);
    }

    // The eight kind words, without the run time's map of literals.
    int testLiteralsTable(int ttype) const final
    {
        if (text.size() != 3)
            return ttype;
        switch (text[0]) {
        case 's': return text == "smp" ? int(LITERAL_smp) : text == "str" ? int(LITERAL_str) : ttype;
        case 'i': return text == "imp" ? int(LITERAL_imp) : text == "int" ? int(LITERAL_int) : ttype;
        case 'v': return text == "vec" ? int(LITERAL_vec) : ttype;
        case 'f': return text == "flt" ? int(LITERAL_flt) : ttype;
        case 'l': return text == "lnk" ? int(LITERAL_lnk) : ttype;
        case 'd': return text == "dep" ? int(LITERAL_dep) : ttype;
        default: return ttype;
        }
    }
    void resetText() final
    {
        text.clear();
        inputState->tokenStartColumn = inputState->column;
        inputState->tokenStartLine = inputState->line;
    }

private:
    void tab_column() { inputState->column = ((inputState->column - 1) / tabsize + 1) * tabsize + 1; }

    [[noreturn]] __attribute__((noinline)) void mismatch(int c)
    {
        throw ANTLR_USE_NAMESPACE(antlr)MismatchedCharException(LA(1), c, false, this);
    }
    [[noreturn]] __attribute__((noinline)) void mismatch(const ANTLR_USE_NAMESPACE(antlr)BitSet& set)
    {
        throw ANTLR_USE_NAMESPACE(antlr)MismatchedCharException(LA(1), set, false, this);
    }
    [[noreturn]] __attribute__((noinline)) void mismatch(int lo, int hi)
    {
        throw ANTLR_USE_NAMESPACE(antlr)MismatchedCharException(LA(1), lo, hi, false, this);
    }
    [[noreturn]] __attribute__((noinline)) void no_viable(int c)
    {
        throw ANTLR_USE_NAMESPACE(antlr)NoViableAltForCharException(c, getFilename(), getLine(), getColumn());
    }

    const unsigned char* m_p = nullptr;
    const unsigned char* m_end = nullptr;
    static constexpr bool m_reusable[COLON + 1] = {false, false, false, false,
        true /*LCURLY*/, true /*RCURLY*/, false, false, false, false, true /*EQUALS*/, false, false, false, false,
        false, false, false, true /*LPAREN*/, true /*RPAREN*/, false, true /*COMMA*/, true /*COLON*/};
    ANTLR_USE_NAMESPACE(antlr)RefToken m_reused[COLON + 1];
}

// Space, TAB, LF and CR LF; a CR alone is an error:
//     ( ' ' | '\t' | '\n' | '\r' '\n' )+
// The first blank is matched here, the rest by skip_blanks().
WS
    : ( ' '
      | '\t'
      | '\n' { newline(); }
      | '\r' '\n' { newline(); }
      )
      { skip_blanks(); $setType(ANTLR_USE_NAMESPACE(antlr)Token::SKIP); }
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
// themselves:
//     '"'! ( '\\'! ( '"' | '\\' ) | ~( '"' | '\\' ) )* '"'!
// The body is taken by scan_string_body().
STR
    : '"'! { scan_string_body(); } '"'!
    ;

// INT: an optional '-' and digits. With a point (and optional digits and
// exponent) the token is a FLT; so is a point followed by digits.
INT
    : ( '-' )? ( '0'..'9' )+
      ( '.' ( '0'..'9' )* ( ( 'e' | 'E' ) ( '+' | '-' )? ( '0'..'9' )+ )?
        { $setType(FLT); }
      )?
    | '.' ( '0'..'9' )+ ( ( 'e' | 'E' ) ( '+' | '-' )? ( '0'..'9' )+ )?
      { $setType(FLT); }
    ;

// LETTER and DIGIT name the parts of ID and INT (the rules spell the
// ranges out, which the generated lexer matches faster).
protected LETTER : 'a'..'z' | 'A'..'Z' ;
protected DIGIT  : '0'..'9' ;

// An identifier: ( LETTER | '_' ) ( LETTER | DIGIT | '_' )*, the tail taken
// by scan_identifier_tail(); the eight kind words are literals of their own.
ID
options { testLiterals = true; }
    : ( 'a'..'z' | 'A'..'Z' | '_' ) { scan_identifier_tail(); }
    ;
