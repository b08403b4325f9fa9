/* Sample demo project (KM2B41658): a placeholder main loop. */
int main(void)
{
    for (;;) {
    }
}
