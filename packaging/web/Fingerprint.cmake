# Writes the web game's page into its site with a fingerprint of each file it loads: run as
#   cmake -DSITE=FOLDER -DPAGE=index.html -DFILES=a,b,… -P Fingerprint.cmake
# The page's source holds `/*fingerprints*/{}`; the copy in SITE holds there a JSON object naming
# each file's first 16 hexadecimal digits of its SHA-256, which the page adds to the file's address.
string(REPLACE "," ";" FILES "${FILES}")
set(entries "")
foreach(name ${FILES})
  if(NOT EXISTS ${SITE}/${name})
    message(FATAL_ERROR "${SITE}/${name} is missing: the page would load it")
  endif()
  file(SHA256 ${SITE}/${name} digest)
  string(SUBSTRING ${digest} 0 16 digest)
  list(APPEND entries "\"${name}\": \"${digest}\"")
endforeach()
list(JOIN entries ", " entries)
file(READ ${PAGE} page)
string(FIND "${page}" "/*fingerprints*/{}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${PAGE} has no /*fingerprints*/{} to fill in")
endif()
string(REPLACE "/*fingerprints*/{}" "/*fingerprints*/{${entries}}" page "${page}")
file(WRITE ${SITE}/index.html.new "${page}")
file(RENAME ${SITE}/index.html.new ${SITE}/index.html)
