// Keeps the library non-empty until the first sources land.
namespace quelto_varnhal { int qv_library_placeholder = 0; }
