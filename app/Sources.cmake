# The window's logic (TForm1 and what it uses), one list for the program and
# for the test builds that compile it without any UI layer (fuzz, fault).
set(DIDE_APP_LOGIC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BackupName.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EncodingLabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileOnDisk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Messages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Unit1.cpp
)
