/* The information property list, carried in a section of its own in the
   executable (on macOS the linker's -sectcreate __TEXT __info_plist does the
   same). Read it back with: objcopy --dump-section .info_plist=OUT px-listen */
	.section .info_plist,"a"
	.incbin PX_INFO_PLIST
	.section .note.GNU-stack,"",@progbits
