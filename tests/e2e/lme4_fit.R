# The reference figures of lme4_check.py: a REML fit of the nested random
# model value ~ 1 + (1 | site / sample) by R's lme4 (Bates, Maechler, Bolker
# and Walker, "Fitting linear mixed-effects models using lme4", Journal of
# Statistical Software 67(1), 2015), Debian's r-cran-lme4.
#
# usage: Rscript lme4_fit.R TABLE...
#   each TABLE is a long layout Site,Sample,Rep,VALUE (one variable, the
#   fourth column); prints one CSV line a table:
#   table,mean,sd_geochemical,sd_sampling,sd_analytical,singular
suppressMessages(library(lme4))
cat("table,mean,sd_geochemical,sd_sampling,sd_analytical,singular\n")
for (path in commandArgs(trailingOnly = TRUE)) {
  d <- read.csv(path, colClasses = c("character", "character", "character", "numeric"))
  names(d) <- c("site", "sample", "rep", "value")
  d$site <- factor(d$site)
  d$sample <- factor(d$sample)
  fit <- lmer(value ~ 1 + (1 | site / sample), data = d, REML = TRUE,
              control = lmerControl(check.conv.singular = "ignore"))
  vc <- as.data.frame(VarCorr(fit))
  sd_of <- function(g) vc$sdcor[vc$grp == g]
  cat(sprintf("%s,%.10g,%.10g,%.10g,%.10g,%s\n", basename(path), fixef(fit)[[1]],
              sd_of("site"), sd_of("sample:site"), sd_of("Residual"),
              if (isSingular(fit)) "yes" else "no"))
}
