#pragma once

/// Marks what the shared library exports.
#define KVI_EXPORT __attribute__((visibility("default")))

/// The special members of a value struct. The constructor sets the defaults written beside the fields, copying copies
/// every field, and the destructor does nothing.
#define KVI_VALUE_STRUCT(Name)                                                                                         \
    Name();                                                                                                            \
    Name(const Name&) = default;                                                                                       \
    Name& operator=(const Name&); /* NOLINT(bugprone-macro-parentheses) */                                             \
    ~Name()                       /* NOLINT(performance-trivially-destructible) */
