// Placeholder so a target without sources of its own yet still builds.
