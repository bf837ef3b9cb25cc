#pragma once

// The application's style, over Qt's own style where Qt picked one: the
// same look, but the toolbars' extension button gets its picture without
// loading every image format plugin. Qt reads that picture through a reader
// that asks each plugin whether it takes the file, so the first toolbar of
// the first window would wait for all of them to load (and, at start, for
// the GL driver that loads meanwhile).
void UseProgramStyle();
