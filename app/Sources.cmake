# The window's logic (TForm1 and what it uses), one list for the program and
# for the test builds that compile it without any UI layer (fuzz, fault).
set(DIDE_APP_LOGIC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BackupName.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EncodingLabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileOnDisk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Messages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SaveText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Unit1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/journal/ChangedRange.cpp
  ${CMAKE_CURRENT_LIST_DIR}/journal/EditorText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/journal/Journal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/journal/JournalFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/journal/JournalNames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/journal/Orphans.cpp
  ${CMAKE_CURRENT_LIST_DIR}/journal/WindowJournal.cpp
)
