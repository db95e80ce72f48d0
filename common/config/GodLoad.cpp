// god_load: reads a .gcf text into a node with the generated lexer and parser.

#include "common/config/GodLoad.h"

#include "common/config/GodNode.h"
#include "common/config/GodTreeBuilder.h"
#include "common/platform/FileOps.h"
#include "common/platform/InputFiles.h"
#include "common/platform/RegularFile.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#endif
#if defined(__clang__)
#pragma clang diagnostic ignored "-Winconsistent-missing-override"
#endif
#include "GodLexer.hpp"
#include "GodParser.hpp"
#include <antlr/ANTLRException.hpp>
#include <antlr/CharInputBuffer.hpp>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <exception>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <unistd.h>

// Errors leave here as messages in the result, not as exceptions: the handlers below turn lexer,
// parser, builder and standard library exceptions into text. Nodes already built are not taken
// back, so after a failure `node` may hold part of the tree.
GodLoadResult god_load_text(std::string_view text, GodNode& node, const std::string& origin,
                            const std::atomic<bool>* stop)
{
    GodLoadResult result;
    GodTreeBuilder builder(node, result, origin, stop);
    try {
        // The lexer reads the text itself; the run time's buffer is only
        // there for the base class.
        antlr::CharInputBuffer input(reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())), text.size());
        GodLexer lexer(input);
        lexer.setInput(text.data(), text.data() + text.size());
        lexer.setFilename(origin);
        // Set before the parser asks for its first token, because the lexer makes its tokens
        // through this factory.
        lexer.setTokenObjectFactory(&GodToken::factory);
        GodParser parser(lexer);
        parser.setFilename(origin);
        parser.start(builder, lexer);
        parser.god_file();
        builder.resolve();
        // Reached only when neither the parse nor the resolving threw. Syntax errors that the
        // parser skipped do not prevent it: with two of them `ok` is true and clean() is false.
        result.ok = true;
    } catch (const GodLoadStopped&) {
        result.stopped = true;
        result.messages.push_back(origin + ": the read was stopped");
    } catch (const GodLoadError& e) {
        builder.message(e.text);
    } catch (const antlr::ANTLRException& e) {
        builder.message(e.toString());
    } catch (const std::exception& e) {
        // what() does not name the text being read, so the origin is put in front.
        builder.message(origin + ": " + e.what());
    }
    return result;
}

namespace {

GodLoadResult LoadFile(const std::string& path, GodNode& node, const std::atomic<bool>* stop)
{
    // No builder exists yet at this stage, so the message is printed and stored here.
    auto failed = [&path](const char* what, const std::string& refusal = {}) {
        GodLoadResult result;
        const std::string message = WithRefusal(what + path, refusal);
        std::cerr << message << '\n';
        result.messages.push_back(message);
        return result;
    };
    // Only a regular file is read: a folder, a device or a named pipe is refused at once (the
    // open never waits for a pipe's writer) with what it is.
    std::string refusal;
    const int fd = OpenRegularFileRead(path, &refusal);
    if (fd < 0)
        return failed("Can not open file ", refusal);
    std::error_code ec;
    const std::optional<std::string> bytes = ReadDescriptorBytes(fd, ec);
    ::close(fd);
    if (!bytes)
        return failed("Can not read file ");
    // A stop set during the file read is noticed here, before parsing, and `node` is still
    // untouched.
    if (stop && stop->load())
        return GodLoadResult{false, 0, {path + ": the read was stopped"}, true};
    // The parser works on a view of `bytes`, which must live until this call returns.
    return god_load_text(*bytes, node, path, stop);
}

}  // namespace

GodLoadResult god_load_report(const std::string& path, GodNode& node)
{
    // A null flag means the read cannot be stopped early.
    return LoadFile(path, node, nullptr);
}

GodLoadResult god_load_report(const std::string& path, GodNode& node, const std::atomic<bool>& stop)
{
    return LoadFile(path, node, &stop);
}

bool god_load(const std::string& path, GodNode& node)
{
    // The messages and the syntax error count are dropped here, so true does not prove a complete
    // tree.
    return god_load_report(path, node).ok;
}
