// The remote page.
