# cmake -DDIST=<built front end> -DOUT=<listing> -P list_dist.cmake
#
# Writes one line per file of the built front end (content hash and path) and replaces OUT only
# when the listing changed, so the asset table is regenerated exactly when the front end did.
if(NOT IS_DIRECTORY "${DIST}")
    message(FATAL_ERROR "The built front end is missing: ${DIST}. Build it first "
        "(make host-test does, or: cd web && npx vite build --outDir ${DIST}).")
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${DIST}" "${DIST}/*")
list(SORT files)
set(listing "")
foreach(file IN LISTS files)
    file(SHA256 "${DIST}/${file}" digest)
    string(APPEND listing "${digest} ${file}\n")
endforeach()
file(WRITE "${OUT}.tmp" "${listing}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
