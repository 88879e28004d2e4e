#pragma once
// Counts calls of the global operator new while a window is open. The replacement operators
// live in CountingNew.cpp: link that file only into a binary that holds nothing but
// allocation tests, since it replaces operator new for the whole binary.

namespace kvtest
{
/** Counts every operator new (and new[]) from its construction to its destruction. */
class NewCounter
{
public:
    NewCounter();
    ~NewCounter();
    long count() const;

    NewCounter (const NewCounter&) = delete;
    NewCounter& operator= (const NewCounter&) = delete;
};
} // namespace kvtest
