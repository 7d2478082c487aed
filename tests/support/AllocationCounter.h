#pragma once

#include <cstddef>

/** Counts heap allocations made by the current thread while a scope is open. */
namespace allocations
{
    struct Scope
    {
        Scope();
        ~Scope();
        std::size_t count() const;
    };
}
