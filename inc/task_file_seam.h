// Points on the way to the task files and the control file at which a test
// can step in: it swaps a folder or cuts a file there, exactly between a
// check and the use that follows it. Nothing is installed in a program, and
// then reaching a point costs one load.
#pragma once

namespace quelto_varnhal {

class task_file_seam {
public:
    enum class point {
        dataFolderOpened,  // the data folder is open; the date folder is not yet
        controlFileSized,  // the control file's size is taken; no block is read yet
        controlEntryFound  // a job command's entry is found; the file is not checked again yet
    };
    using hook = void (*)(point);

    // Installs the hook that every point calls (null removes it).
    static void install(hook h);
    // Called by the library at each point.
    static void reach(point p);
};

}  // namespace quelto_varnhal
