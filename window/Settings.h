#pragma once
// The settings file: one line holding the output folder, in the file
// my_inni.txt of the folder Quillmere under HOME.

#include <QString>

// The settings file's first line, untrimmed; empty when there is no settings
// file. Throws EInOutError when the file exists but cannot be read.
QString read_ini();

// Replaces the settings file's content with value, making the settings
// folder first when it is missing. Throws EInOutError.
void save_ini(const QString& value);

// The same in a given code page instead of this run's default one.
QString read_ini(int codePage);
void save_ini(const QString& value, int codePage);
