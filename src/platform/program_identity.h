// Each of SUNDIAL's programs carries its name in its file, so that a copy
// of it elsewhere, under any name, is still known for what it is (see
// Platform::program_kind). The mark is read from the file; the program
// keeps it by reading it once.
#pragma once

#define SUNDIAL_PROGRAM_MARK "\x7F" "SUNDIAL-PROGRAM:"

#define SUNDIAL_PROGRAM_IDENTITY(name)                                        \
  namespace {                                                                \
  [[gnu::used]] const char kProgramIdentity[] = SUNDIAL_PROGRAM_MARK name "\x7F"; \
  }

// Keeps the mark in a program that the linker would otherwise trim.
#define SUNDIAL_KEEP_PROGRAM_IDENTITY() (void)*static_cast<const volatile char*>(kProgramIdentity)
