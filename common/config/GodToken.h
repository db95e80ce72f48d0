#pragma once
// Token of the .gcf lexer: the run time's common token with its memory kept
// in a per-thread pool (a configuration file makes millions of short-lived
// tokens) and direct access to its text. Internal to the reader.

#include <antlr/CommonToken.hpp>
#include <antlr/TokenRefCount.hpp>

#include <cstddef>
#include <new>
#include <string>

class GodToken : public ANTLR_USE_NAMESPACE(antlr)CommonToken {
public:
    static ANTLR_USE_NAMESPACE(antlr)RefToken factory() { return ANTLR_USE_NAMESPACE(antlr)RefToken(new GodToken); }

    // The text without a copy.
    const std::string& text_ref() const { return text; }

    static void* operator new(std::size_t size)
    {
        Pool& pool = the_pool();
        if (size == sizeof(GodToken) && pool.head) {
            Block* b = pool.head;
            pool.head = b->next;
            --pool.count;
            return b;
        }
        return ::operator new(size);
    }
    static void operator delete(void* p, std::size_t size)
    {
        if (!p)
            return;
        Pool& pool = the_pool();
        if (size == sizeof(GodToken) && pool.count < kPoolMax) {
            Block* b = static_cast<Block*>(p);
            b->next = pool.head;
            pool.head = b;
            ++pool.count;
            return;
        }
        ::operator delete(p);
    }

private:
    struct Block {
        Block* next;
    };
    struct Pool {
        Block* head = nullptr;
        std::size_t count = 0;
        ~Pool()
        {
            while (head) {
                Block* next = head->next;
                ::operator delete(head);
                head = next;
            }
        }
    };
    static constexpr std::size_t kPoolMax = 256;
    static Pool& the_pool()
    {
        thread_local Pool pool;
        return pool;
    }
};
