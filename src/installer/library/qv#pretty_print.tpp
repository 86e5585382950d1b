// Realigns a 2DA table (qv#pretty_print_indent: the header row), then
// moves the column headers over their columns.

READ_2DA_ENTRY (qv#pretty_print_indent + 1) 0 0 qv#pretty_print_entry
SET_2DA_ENTRY_LATER qv#pretty_print_set (qv#pretty_print_indent + 1) 0 ~%qv#pretty_print_entry%~
SET_2DA_ENTRIES_NOW qv#pretty_print_set 0
READ_2DA_ENTRY (qv#pretty_print_indent + 1) 0 0 qv#pretty_print_entry
SET qv#pretty_print_width = STRING_LENGTH ~%qv#pretty_print_entry%~
// The blanks that follow the first entry of the row below the header.
SET qv#pretty_print_row = 0
SET qv#pretty_print_at = 0
WHILE qv#pretty_print_row < qv#pretty_print_indent + 1 && qv#pretty_print_at < BUFFER_LENGTH BEGIN
  PATCH_IF BYTE_AT qv#pretty_print_at = 10 BEGIN SET qv#pretty_print_row += 1 END
  SET qv#pretty_print_at += 1
END
SET qv#pretty_print_at += qv#pretty_print_width
WHILE qv#pretty_print_at < BUFFER_LENGTH && (BYTE_AT qv#pretty_print_at = 32 || BYTE_AT qv#pretty_print_at = 9) BEGIN
  SET qv#pretty_print_width += 1
  SET qv#pretty_print_at += 1
END
// The start of the header row.
SET qv#pretty_print_row = 0
SET qv#pretty_print_at = 0
WHILE qv#pretty_print_row < qv#pretty_print_indent && qv#pretty_print_at < BUFFER_LENGTH BEGIN
  PATCH_IF BYTE_AT qv#pretty_print_at = 10 BEGIN SET qv#pretty_print_row += 1 END
  SET qv#pretty_print_at += 1
END
WHILE qv#pretty_print_at < BUFFER_LENGTH && (BYTE_AT qv#pretty_print_at = 32 || BYTE_AT qv#pretty_print_at = 9) BEGIN
  DELETE_BYTES qv#pretty_print_at 1
END
PATCH_IF qv#pretty_print_width > 0 BEGIN
  INSERT_BYTES qv#pretty_print_at qv#pretty_print_width
  FOR (qv#pretty_print_i = 0; qv#pretty_print_i < qv#pretty_print_width; ++qv#pretty_print_i) BEGIN
    WRITE_BYTE qv#pretty_print_at + qv#pretty_print_i 32
  END
END
